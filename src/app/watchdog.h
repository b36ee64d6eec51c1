// Keeps the job's driver calls within their time limits, and has a stop
// request cancel a statement that a server runs, which would otherwise go on
// there after the job has ended. A thread of its own does both: it cancels
// the call under way (SQLCancel, which ODBC allows from another thread) once
// the call's limit passes or a stop request arrives. The thread runs only
// where it has something to do: a limit is set, or the connection reaches a
// server. A job on a driver that runs its statements in the job's own
// process keeps to one thread, which the C library and the driver's locks
// favour; it acts on a stop request between blocks of rows.
//
// A call that a cancel does not end in time is given up on by the job's
// last words (platform/stop_signals.h): a stop request's once its grace has
// passed, a time limit's once the grace after the limit has.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "source/running_call.h"

namespace odbc2vok {

// How long a call may go on after a stop request, or after its time limit,
// before the job gives up on it: within the two seconds a caller is promised.
constexpr int kGraceMs = 1500;

class Watchdog {
 public:
  // |statement_seconds|, |login_seconds|: the limits of a statement's execute
  // and each fetch, and of a connect; 0 for none. The words of its give-ups
  // follow those of the stop requests (GiveUpReports).
  Watchdog(source::RunningCall& calls, int statement_seconds, int login_seconds);
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog();

  // The reports of its give-ups, in the order of its reasons.
  std::vector<std::string> GiveUpReports() const;

  // Starts the thread where a limit is set.
  void Start();
  // Starts the thread, if it is not running: a stop request is to cancel the
  // statement under way, which a server runs.
  void CancelOnStop();

  // Stops the thread while it lives, and starts it again after: the job
  // copies itself (its helper) only while it runs no other thread.
  class Pause {
   public:
    explicit Pause(Watchdog& watchdog);
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
    ~Pause();

   private:
    Watchdog& watchdog_;
    bool running_;
  };

  // Raises the failure that ends the job between driver calls: a stop
  // request, a call that passed its limit.
  void Check() const;

  // The report of a failure with |text|: the stop request, or the time limit
  // that the last call passed followed by |text| where the driver's words
  // (|from_driver|) say how it ended; |text| otherwise.
  std::string Explain(const std::string& text, bool from_driver) const;

 private:
  using Clock = source::RunningCall::Clock;
  enum Reason { kStatementLimit, kLoginLimit, kConnectLimit };

  // The limit of a call of |kind|, in seconds (0: none), and its reason.
  int LimitOf(source::RunningCall::Kind kind) const;
  Reason ReasonOf(source::RunningCall::Kind kind) const;
  std::string LimitReport(Reason reason) const;
  // Milliseconds until the thread must look again (-1: only on a stop request).
  int NextLookMs(const source::RunningCall::View& call) const;
  void Run();
  void EndThread();

  source::RunningCall& calls_;
  const int statement_seconds_;
  const int login_seconds_;
  std::thread thread_;
  std::atomic<bool> quit_{false};
  // The limit that ended the job's last call early, once the thread has cancelled it.
  std::atomic<int> timed_out_{-1};
};

// "The job was stopped by SIGTERM" once a stop request has arrived; empty before.
std::string StopReport();

}  // namespace odbc2vok
