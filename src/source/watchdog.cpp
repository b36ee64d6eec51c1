#include "source/watchdog.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/exceptions.h"
#include "platform/stop_signals.h"
#include "source/odbc_api.h"

namespace odbc2vok::source {

namespace {

// How often the thread looks whether a call it has cancelled on a stop
// request has ended.
constexpr std::chrono::milliseconds kLook{100};
// How long a call may go on after its statement was cancelled, or after its
// connect passed the limit, before the job gives up on it: within the two
// seconds a caller is promised.
constexpr std::chrono::milliseconds kGrace{1500};

std::string Seconds(int seconds) { return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"); }

}  // namespace

std::string StopReport() {
  const char* name = platform::StopSignalName();
  return name != nullptr ? std::string("The job was stopped by ") + name : std::string();
}

Watchdog::Watchdog(std::function<void(const std::string& reason)> report) : report_(std::move(report)) {}

Watchdog::~Watchdog() { Stop(); }

void Watchdog::SetLimits(int statement_seconds, int login_seconds) {
  statement_seconds_ = statement_seconds;
  login_seconds_ = login_seconds;
}

void Watchdog::Start() {
  if (keeper_.Started()) return;
  // Without a limit the thread only acts on a stop request, which the copy
  // answers as well until a statement runs that only the thread can cancel.
  const bool limited = statement_seconds_ > 0 || login_seconds_ > 0;
  if (!limited && !threaded_ && keeper_.Start(static_cast<int>(kGrace.count()), [this] { report_(StopReport()); })) {
    return;
  }
  threaded_ = true;
  StartThread();
}

void Watchdog::CancelOnStop() {
  if (threaded_) return;
  keeper_.End();
  threaded_ = true;
  StartThread();
}

void Watchdog::Stop() {
  StopThread();
  keeper_.End();
}

void Watchdog::StartThread() {
  if (thread_.joinable()) return;
  quit_ = false;
  thread_ = std::thread([this] { Run(); });
}

void Watchdog::StopThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  platform::WakeStopWait();
  thread_.join();
}

void Watchdog::GiveUp(const std::string& reason) {
  report_(reason);
  platform::EndProcess(1);
}

Watchdog::Call::Call(Watchdog* watchdog, void* statement) : watchdog_(watchdog) {
  if (watchdog_ != nullptr) watchdog_->Arm(statement);
}

Watchdog::Call::~Call() {
  if (watchdog_ != nullptr) watchdog_->Disarm();
}

void Watchdog::Arm(void* statement) {
  std::lock_guard<std::mutex> lock(mutex_);
  armed_ = true;
  statement_ = statement;
  // A connect is kept to the login limit, else to the statement's: some
  // drivers run statements of their own while they connect (SQLite's reads
  // the schema, and waits for a lock there as a query would).
  connect_ = statement == nullptr;
  login_ = connect_ && login_seconds_ > 0;
  limit_ = login_ ? login_seconds_ : statement_seconds_;
  started_ = Clock::now();
  cancelled_ = false;
  timed_out_ = false;
}

void Watchdog::Disarm() {
  // Waits for a cancel in progress: the statement may be freed next.
  std::lock_guard<std::mutex> lock(mutex_);
  // A driver that keeps the limit itself ends the call with its own words
  // when it passes; the job's cancel does the same for one that does not.
  timed_out_ = timed_out_ || (limit_ > 0 && Clock::now() - started_ >= std::chrono::seconds(limit_));
  armed_ = false;
  statement_ = nullptr;
}

std::exception_ptr Watchdog::Explain(std::exception_ptr failure) const {
  const std::string stop = StopReport();
  if (!stop.empty()) return std::make_exception_ptr(Exception(stop));
  if (!failure || !timed_out_) return failure;
  const std::string limit = LimitReport() + ": ";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& driver) {
    return std::make_exception_ptr(Exception(limit + driver.what(), EncodingOf(driver)));
  }
}

int Watchdog::NextLookMs() const {
  // Once a stop request is recorded, the call is given its grace a look at a
  // time; so too by a thread begun after the request (the thread rests while
  // the process copies itself).
  if (platform::StopSignalName() != nullptr) return static_cast<int>(kLook.count());
  // A call watched from now on passes its limit no sooner than the shortest
  // limit from now: the thread never sleeps longer, since a call begun while
  // it sleeps does not wake it.
  int shortest = 0;
  for (int seconds : {statement_seconds_, login_seconds_}) {
    if (seconds > 0 && (shortest == 0 || seconds < shortest)) shortest = seconds;
  }
  if (shortest == 0) return -1;
  const auto until = [](Clock::time_point moment) {
    return std::max<int64_t>(std::chrono::ceil<std::chrono::milliseconds>(moment - Clock::now()).count(), 0);
  };
  int64_t look = int64_t{shortest} * 1000;
  if (armed_ && limit_ > 0) {
    const Clock::time_point limit = started_ + std::chrono::seconds(limit_);
    look = std::min(look, until(cancelled_ ? limit + kGrace : limit));
  }
  return static_cast<int>(std::min<int64_t>(look, std::numeric_limits<int>::max()));
}

void Watchdog::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  Clock::time_point stop_seen{};
  while (!quit_) {
    // The thread sleeps until the watched call's limit, or its grace, is due
    // or a stop request wakes it: a job's thousands of short calls go by
    // without a wake-up of this thread, which would cost the fetching
    // thread its processor on a small machine.
    const int look_ms = NextLookMs();
    lock.unlock();
    platform::AwaitStopSignal(look_ms);
    lock.lock();
    if (quit_) break;
    const Clock::time_point now = Clock::now();
    std::string reason;
    if (platform::StopSignalName() != nullptr) {
      // Between calls the job notices the request itself, at its next block.
      // The call under way gets a look's time to end first: a short one
      // does, and is not cancelled under the driver's hands (the SQLite
      // driver's cancel closes the cursor that a fetch on the job's thread
      // is reading).
      if (stop_seen == Clock::time_point{}) {
        stop_seen = now;
      } else if (armed_ && statement_ != nullptr && !cancelled_) {
        cancelled_ = true;
        api::SQLCancel(statement_);  // its outcome shows in the call it ends
      }
      if (now - stop_seen >= kGrace) reason = StopReport();
    } else if (armed_ && limit_ > 0) {
      const Clock::time_point limit = started_ + std::chrono::seconds(limit_);
      if (now >= limit && !cancelled_) {
        // A connect cannot be cancelled: it has the grace to end by itself.
        cancelled_ = true;
        timed_out_ = true;
        if (statement_ != nullptr) api::SQLCancel(statement_);
      } else if (now >= limit + kGrace) {
        reason = LimitReport() + ", and the driver did not end it";
      }
    }
    if (!reason.empty()) {
      lock.unlock();
      GiveUp(reason);
    }
  }
}

std::string Watchdog::LimitReport() const {
  return std::string(connect_ ? "The connection" : "The statement") + " passed its time limit of " + Seconds(limit_) +
         (login_ ? " (LoginTimeout)" : " (QueryTimeout)");
}

}  // namespace odbc2vok::source
