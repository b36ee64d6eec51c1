#include "app/watchdog.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <system_error>

#include "common/exceptions.h"
#include "platform/stop_signals.h"

namespace odbc2vok {

namespace {

using source::RunningCall;

// How long the call under way after a stop request may take to end by
// itself before it is cancelled: a short one does, and is not cancelled
// under the driver's hands (the SQLite driver's cancel closes the cursor
// that a fetch on the job's thread is reading).
constexpr int kLookMs = 100;

std::string Seconds(int seconds) { return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds"); }

int FirstReason() { return static_cast<int>(platform::StopSignalNames().size()); }

}  // namespace

std::string StopReport() {
  const char* name = platform::StopSignalName();
  return name != nullptr ? std::string("The job was stopped by ") + name : std::string();
}

Watchdog::Watchdog(RunningCall& calls, int statement_seconds, int login_seconds)
    : calls_(calls), statement_seconds_(statement_seconds), login_seconds_(login_seconds) {}

Watchdog::~Watchdog() { EndThread(); }

void Watchdog::EndThread() {
  if (!thread_.joinable()) return;
  quit_ = true;
  platform::WakeStopWait();
  thread_.join();
  quit_ = false;
}

Watchdog::Pause::Pause(Watchdog& watchdog) : watchdog_(watchdog), running_(watchdog.thread_.joinable()) {
  watchdog_.EndThread();
}

Watchdog::Pause::~Pause() {
  if (!running_) return;
  try {
    watchdog_.CancelOnStop();
  } catch (const std::system_error&) {
    // No thread could start again: the job's stops and limits are kept by
    // its last words alone.
  }
}

std::vector<std::string> Watchdog::GiveUpReports() const {
  std::vector<std::string> reports;
  for (Reason reason : {kStatementLimit, kLoginLimit, kConnectLimit}) {
    reports.push_back(LimitReport(reason) + ", and the driver did not end it");
  }
  return reports;
}

void Watchdog::Start() {
  if (statement_seconds_ > 0 || login_seconds_ > 0) CancelOnStop();
}

void Watchdog::CancelOnStop() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void Watchdog::Check() const {
  const std::string stop = StopReport();
  if (!stop.empty()) throw Exception(stop);
  const int reason = timed_out_.load();
  if (reason >= 0) throw Exception(LimitReport(static_cast<Reason>(reason)));
}

std::string Watchdog::Explain(const std::string& text, bool from_driver) const {
  const std::string stop = StopReport();
  if (!stop.empty()) return stop;
  int reason = timed_out_.load();
  // A driver that keeps the limit itself ends the call with its own words
  // once it passes.
  const RunningCall::Kind last = calls_.LastKind();
  const int limit = LimitOf(last);
  if (reason < 0 && from_driver && limit > 0 && calls_.LastDuration() >= std::chrono::seconds(limit)) {
    reason = ReasonOf(last);
  }
  if (reason < 0) return text;
  const std::string report = LimitReport(static_cast<Reason>(reason));
  return from_driver ? report + ": " + text : report;
}

int Watchdog::LimitOf(RunningCall::Kind kind) const {
  if (kind == RunningCall::Kind::kNone) return 0;
  // A connect is kept to the login limit, else to the statement's: some
  // drivers run statements of their own while they connect (SQLite's reads
  // the schema, and waits for a lock there as a query would).
  if (kind == RunningCall::Kind::kConnect && login_seconds_ > 0) return login_seconds_;
  return statement_seconds_;
}

Watchdog::Reason Watchdog::ReasonOf(RunningCall::Kind kind) const {
  if (kind != RunningCall::Kind::kConnect) return kStatementLimit;
  return login_seconds_ > 0 ? kLoginLimit : kConnectLimit;
}

std::string Watchdog::LimitReport(Reason reason) const {
  switch (reason) {
    case kLoginLimit:
      return "The connection passed its time limit of " + Seconds(login_seconds_) + " (LoginTimeout)";
    case kConnectLimit:
      return "The connection passed its time limit of " + Seconds(statement_seconds_) + " (QueryTimeout)";
    case kStatementLimit:
      break;
  }
  return "The statement passed its time limit of " + Seconds(statement_seconds_) + " (QueryTimeout)";
}

int Watchdog::NextLookMs(const RunningCall::View& call) const {
  if (platform::StopSignalName() != nullptr) return kLookMs;
  // A call begun while the thread sleeps does not wake it: it never sleeps
  // longer than the shortest limit, from which the new call's is due.
  int shortest = 0;
  for (int seconds : {statement_seconds_, login_seconds_}) {
    if (seconds > 0 && (shortest == 0 || seconds < shortest)) shortest = seconds;
  }
  if (shortest == 0) return -1;
  int64_t look = int64_t{shortest} * 1000;
  const int limit = LimitOf(call.kind);
  if (limit > 0) {
    const auto due = call.started + std::chrono::seconds(limit);
    look = std::min<int64_t>(look, std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count());
  }
  return static_cast<int>(std::clamp<int64_t>(look, 0, std::numeric_limits<int>::max()));
}

void Watchdog::Run() {
  uint64_t cancelled = 0;  // the number of the call cancelled last
  bool stop_seen = false;
  RunningCall::View call = calls_.Current();
  while (!quit_) {
    // The thread sleeps until the call's limit is due or a stop request
    // wakes it: a job's thousands of short calls go by without a wake-up,
    // which would cost the fetching thread its processor on a small machine.
    platform::AwaitStopSignal(timed_out_.load() >= 0 ? -1 : NextLookMs(call));
    if (quit_) break;
    call = calls_.Current();
    if (call.kind == RunningCall::Kind::kNone || call.number == cancelled) continue;
    if (platform::StopSignalName() != nullptr) {
      // Between calls the job notices the request itself, at its next block;
      // the call under way first gets a look's time to end.
      if (!stop_seen) {
        stop_seen = true;
        continue;
      }
      cancelled = call.number;
      calls_.Cancel(call.number);
      continue;
    }
    const int limit = LimitOf(call.kind);
    if (limit == 0 || Clock::now() < call.started + std::chrono::seconds(limit)) continue;
    cancelled = call.number;
    const Reason reason = ReasonOf(call.kind);
    timed_out_ = reason;
    // Before the cancel, which may itself hang: a connect cannot be
    // cancelled, and some drivers wait out a lock whatever they are told.
    platform::EndAfter(kGraceMs, FirstReason() + reason);
    calls_.Cancel(call.number);
  }
}

}  // namespace odbc2vok
