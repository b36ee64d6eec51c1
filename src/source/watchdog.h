// Keeps the job's driver calls within their time limits, and lets a request
// to stop end the job while a call runs. With a time limit, a thread of its
// own cancels the statement of the call it watches (SQLCancel, which ODBC
// allows from another thread) once the call's limit passes or a stop request
// arrives, and gives up on the job when the call still has not returned a
// moment later: a connect cannot be cancelled, and some drivers wait out a
// lock whatever they are told. Without a limit, the thread is needed only to
// cancel a statement that a server runs, which would go on there after the
// job ended; a job whose driver runs its statements in the process itself
// keeps to one thread, and a copy of the process gives up on it when a stop
// request is not acted on in time. One thread is worth keeping: with a
// second, the C library takes every lock with an atomic instruction, and the
// SQLite library takes dozens for each row.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/stop_signals.h"

namespace odbc2vok::source {

class Watchdog {
 public:
  // |report| reports its reason as the job's failure, on the watchdog's
  // thread or in the copy of the process; the job then ends with status 1.
  explicit Watchdog(std::function<void(const std::string& reason)> report);
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog();

  // Seconds a statement's execute or fetch, and a connect, may take; 0: no
  // limit. REQUIRES: the thread has not started.
  void SetLimits(int statement_seconds, int login_seconds);
  int StatementLimit() const { return statement_seconds_; }
  int LoginLimit() const { return login_seconds_; }

  // Starts to watch: with the thread where a limit is set or no copy of the
  // process can be made (Windows), else with the copy.
  void Start();
  // From now on a stop request cancels the call under way, which the thread
  // does: for a connection whose statements a server runs.
  void CancelOnStop();
  // Ends the watch.
  void Stop();

  // The watch of one driver call, from construction to destruction: on
  // |statement|, or on a connect (null), which only the time limit covers.
  class Call {
   public:
    Call(Watchdog* watchdog, void* statement);
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call();

   private:
    Watchdog* watchdog_;
  };

  // Stops the thread for as long as it lives, where the process copies
  // itself: a copy must find no other thread in it.
  class Pause {
   public:
    explicit Pause(Watchdog* watchdog) : watchdog_(watchdog) {
      if (watchdog_ != nullptr) watchdog_->StopThread();
    }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
    ~Pause() {
      if (watchdog_ != nullptr && watchdog_->threaded_) watchdog_->StartThread();
    }

   private:
    Watchdog* watchdog_;
  };

  // |failure| of the last watched call as the job reports it: the call's time
  // limit or the stop request that ended it, with the driver's words where
  // it gave some; |failure| itself otherwise. A stop request also fails a
  // call that succeeded (a null |failure|).
  std::exception_ptr Explain(std::exception_ptr failure) const;

 private:
  using Clock = std::chrono::steady_clock;

  void StartThread();
  void StopThread();
  // Reports |reason| and ends the process.
  [[noreturn]] void GiveUp(const std::string& reason);
  void Arm(void* statement);
  // "The statement passed its time limit of N seconds (QueryTimeout)", for
  // the call watched last.
  std::string LimitReport() const;
  void Disarm();
  // Milliseconds until the thread must look again (-1: only on a stop
  // request).
  int NextLookMs() const;
  void Run();

  std::function<void(const std::string&)> report_;
  int statement_seconds_ = 0;
  int login_seconds_ = 0;
  bool threaded_ = false;  // the thread watches, rather than the keeper
  platform::StopKeeper keeper_;

  std::mutex mutex_;
  std::thread thread_;
  bool quit_ = false;
  // The watched call: armed, on which statement (null: a connect), since when.
  bool armed_ = false;
  void* statement_ = nullptr;
  bool connect_ = false;  // the call is a connect
  bool login_ = false;    // kept to the login limit
  int limit_ = 0;         // seconds, 0: none
  Clock::time_point started_;
  bool cancelled_ = false;
  // What ended the last watched call early.
  bool timed_out_ = false;
};

// "The job was stopped by SIGTERM" once a stop request has arrived; empty before.
std::string StopReport();

}  // namespace odbc2vok::source
