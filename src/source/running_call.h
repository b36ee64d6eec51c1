// The driver call under way on the job's connection: a connect, or a call on
// its statement. The calls record themselves on the job's thread; another
// thread, which keeps the job's time limits and stop requests, reads when
// the call began and may cancel it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace odbc2vok::source {

class RunningCall {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Kind { kNone, kConnect, kStatement };

  // A call as another thread sees it: which one (a number that no later call
  // has), of what kind, since when.
  struct View {
    Kind kind = Kind::kNone;
    uint64_t number = 0;
    Clock::time_point started;
  };

  // The call made while it lives: on |statement|, or a connect (null).
  class Scope {
   public:
    Scope(RunningCall& calls, void* statement);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    RunningCall& calls_;
  };

  View Current() const;
  // How long the last call that ended took, and its kind.
  Kind LastKind() const;
  Clock::duration LastDuration() const;

  // Cancels call |number| where it is still under way on a statement
  // (SQLCancel, which ODBC allows from another thread); a connect cannot be
  // cancelled. The job's thread never waits for the cancel, unless it frees
  // the statement meanwhile (Release).
  void Cancel(uint64_t number);
  // Waits for a cancel under way on |statement| to end: before it is freed.
  void Release(void* statement);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cancel_ended_;
  View current_;
  void* statement_ = nullptr;
  void* cancelling_ = nullptr;  // the statement that a cancel is under way on
  uint64_t numbered_ = 0;
  Kind last_kind_ = Kind::kNone;
  Clock::duration last_duration_{};
};

}  // namespace odbc2vok::source
