// A second thread for one task at a time: the query fills its next row block
// there while the caller encodes and writes the block before it. Start hands
// a task over, Wait returns once it has run; a task catches its own failures.
// The thread starts with the first task and ends with the owner.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace odbc2vok::source {

class FetchThread {
 public:
  FetchThread() = default;
  FetchThread(const FetchThread&) = delete;
  FetchThread& operator=(const FetchThread&) = delete;
  // Waits for a running task, then ends the thread.
  ~FetchThread();

  // REQUIRES: no task is running (Wait has returned since the last Start).
  void Start(std::function<void()> task);
  // Returns once the task started last has run; at once when there is none.
  void Wait();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> task_;
  bool pending_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace odbc2vok::source
