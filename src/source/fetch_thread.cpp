/*
 * Hands tasks to one worker thread under a mutex; pending_ stays true from Start until the task
 * has returned, which is what Wait waits for.
 */
#include "source/fetch_thread.h"

#include <utility>

namespace odbc2vok::source {

FetchThread::~FetchThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void FetchThread::Start(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = std::move(task);
    pending_ = true;
  }
  // A new thread cannot miss the task, since Run tests pending_ before it sleeps.
  if (!thread_.joinable()) thread_ = std::thread(&FetchThread::Run, this);
  changed_.notify_all();
}

void FetchThread::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
}

void FetchThread::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    // A pending task runs even when the owner is going: its end waits for it.
    if (!pending_) return;
    std::function<void()> task = std::move(task_);
    lock.unlock();
    // Runs unlocked, so the mutex is free meanwhile; an exception escaping here would terminate
    // the process.
    task();
    lock.lock();
    pending_ = false;
    changed_.notify_all();
  }
}

}  // namespace odbc2vok::source
