#include "platform/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/posix/replacement.h"
#include "platform/profile.h"

namespace odbc2vok::platform {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr const char* kStopSignalNames[] = {"SIGTERM", "SIGINT", "SIGHUP"};
constexpr int kStopSignalCount = 3;

// The same request, delivered again to the job's process group, arrives
// within this time of its first delivery.
constexpr int64_t kSameRequestNs = 1'000'000'000;

// The first stop signal caught, 0 before; lock-free, so that the handler may
// set it, and when.
std::atomic<int> caught{0};
std::atomic<int64_t> caught_at_ns{0};

// The job's report: claimed once, by whoever writes it; and the status the
// job ends with once its own report is written (-1 before).
std::atomic<bool> report_claimed{false};
std::atomic<int> reported_status{-1};

// The wake-up pipe of AwaitStopSignal: a byte written wakes the wait, and
// stays until read, so that none is lost to a wait that has not begun. Both
// ends are non-blocking: a full pipe already holds a wake-up. -1 until made.
std::atomic<int> wake_read{-1};
std::atomic<int> wake_write{-1};

// The last words, prepared in full so that a signal handler writes them with
// a few system calls: the setup file's new contents for each reason, written
// to a copy beside it that is then renamed over it, and the line for
// standard error.
struct PreparedWords {
  std::string contents;  // empty: the file is left as it is
  std::string line;
};
struct Prepared {
  std::string target;  // the setup file, its links resolved
  std::string copy;    // the copy beside it, named as every replacement's
  mode_t mode = 0600;
  std::vector<PreparedWords> words;
  int grace_ms = 0;
};
// Set once, before any thread or handler reads it; never changed after.
const Prepared* prepared = nullptr;
std::atomic<bool> prepared_ready{false};

// The reason EndAfter's timer ends the job with, and the timer.
std::atomic<int> pending_reason{-1};
timer_t end_timer{};
std::atomic<bool> end_timer_made{false};

int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void MakeWakePipe() {
  static std::once_flag made;
  std::call_once(made, [] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // waits then end by their timeout alone
    wake_read = ends[0];
    wake_write = ends[1];
  });
}

void WriteWakeUp() {
  const int fd = wake_write.load();
  if (fd < 0) return;
  const int saved = errno;  // a signal handler leaves errno as it found it
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  errno = saved;
}

int StopIndex(int number) {
  for (int i = 0; i < kStopSignalCount; ++i) {
    if (kStopSignals[i] == number) return i;
  }
  return -1;
}

bool WriteFully(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Async-signal-safe: unlink, open, fchmod, write, fsync, close and rename
// only. The copy is made anew, never through a link left in its place.
void WriteReport(const Prepared& words_of, const PreparedWords& words) {
  if (words.contents.empty()) return;
  ::unlink(words_of.copy.c_str());
  const int fd =
      ::open(words_of.copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, words_of.mode);
  if (fd < 0) return;
  bool ok = ::fchmod(fd, words_of.mode) == 0 && WriteFully(fd, words.contents) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(words_of.copy.c_str(), words_of.target.c_str()) != 0) ::unlink(words_of.copy.c_str());
}

void OnEndTimer(int) {
  const int reason = pending_reason.load();
  if (reason >= 0) EndWithLastWords(reason);
}

void ArmEndTimer(int ms, int reason) {
  if (!end_timer_made.load()) return;
  pending_reason = reason;
  itimerspec when{};
  when.it_value.tv_sec = ms / 1000;
  when.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000;
  if (ms <= 0) when.it_value.tv_nsec = 1;
  ::timer_settime(end_timer, 0, &when, nullptr);
}

void OnStopSignal(int number) {
  const int saved = errno;
  const int64_t now = NowNs();
  int none = 0;
  if (caught.compare_exchange_strong(none, number)) {
    caught_at_ns = now;
    WriteWakeUp();
    // The job acts on the request within its grace, or its last words end it.
    if (prepared_ready.load()) ArmEndTimer(prepared->grace_ms, StopIndex(number));
    errno = saved;
    return;
  }
  // The same request, delivered again to the process group, is the one
  // already being acted on (its time may not be recorded yet, where the two
  // deliveries reach two threads at once).
  const int64_t first_at = caught_at_ns.load();
  if (none == number && (first_at == 0 || now - first_at < kSameRequestNs)) {
    errno = saved;
    return;
  }
  // A second request means the first was not enough: end now, with the
  // report of the first.
  if (prepared_ready.load()) EndWithLastWords(StopIndex(none));
  // Without prepared words, or with the report claimed by the job, which is
  // writing it and ends next.
  if (!prepared_ready.load()) ::_exit(1);
  errno = saved;
}

// True when the process was started with |number| ignored.
bool Ignored(int number) {
  struct sigaction current {};
  return ::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void SetHandler(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Calls a signal interrupts start again: the job stops at its own pace,
  // through the driver's cancel, not through a failed read somewhere.
  action.sa_flags = SA_RESTART;
  ::sigaction(number, &action, nullptr);
}

sigset_t StopSignalSet() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int number : kStopSignals) sigaddset(&stops, number);
  sigaddset(&stops, SIGALRM);
  return stops;
}

}  // namespace

void CatchStopSignals() {
  // Made before the handler can run, which may not make it.
  MakeWakePipe();
  for (int number : kStopSignals) {
    if (!Ignored(number)) SetHandler(number, OnStopSignal);
  }
}

const char* StopSignalName() {
  const int index = StopIndex(caught.load());
  return index >= 0 ? kStopSignalNames[index] : nullptr;
}

std::vector<std::string> StopSignalNames() {
  return std::vector<std::string>(std::begin(kStopSignalNames), std::end(kStopSignalNames));
}

void AwaitStopSignal(int timeout_ms) {
  MakeWakePipe();
  const int fd = wake_read.load();
  if (fd < 0) {
    // Without the pipe, the caller looks every tenth of a second.
    ::usleep(static_cast<useconds_t>(timeout_ms >= 0 && timeout_ms < 100 ? timeout_ms : 100) * 1000);
    return;
  }
  pollfd wait{fd, POLLIN, 0};
  ::poll(&wait, 1, timeout_ms);  // interrupted or not, the caller looks again
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
}

void WakeStopWait() {
  MakeWakePipe();
  WriteWakeUp();
}

void PrepareLastWords(const std::string& file, const std::string& section, const std::string& key,
                      std::vector<LastWords> words, int grace_ms) {
  if (prepared_ready.load()) return;
  auto* ready = new Prepared;  // lives as long as the process: a handler may read it at any moment
  ready->target = posix::ReplacementTarget(ProfilePath(file));
  ready->copy = posix::ReplacementCopy(ready->target);
  struct stat st {};
  if (::stat(ready->target.c_str(), &st) == 0) ready->mode = st.st_mode & 07777;
  ready->grace_ms = grace_ms;
  for (LastWords& word : words) {
    PreparedWords prepared_words;
    prepared_words.line = std::move(word.line);
    if (std::optional<std::string> contents = ProfileRender(file, section, {{key, word.value}})) {
      prepared_words.contents = std::move(*contents);
    }
    ready->words.push_back(std::move(prepared_words));
  }
  prepared = ready;

  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  SetHandler(SIGALRM, OnEndTimer);
  // The grace's end must reach the job, whatever mask it was started with.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
  if (::timer_create(CLOCK_MONOTONIC, &event, &end_timer) == 0) end_timer_made = true;
  prepared_ready = true;
  // A request that came before the words were ready is given its grace from now.
  const int first = caught.load();
  if (first != 0) ArmEndTimer(grace_ms, StopIndex(first));
}

bool ClaimReport() {
  bool unclaimed = false;
  return report_claimed.compare_exchange_strong(unclaimed, true);
}

void EndAfter(int ms, int reason) { ArmEndTimer(ms, reason); }

void ReportWritten(int status) { reported_status = status; }

void EndWithLastWords(int reason) {
  if (!prepared_ready.load() || reason < 0 || static_cast<size_t>(reason) >= prepared->words.size()) return;
  if (!ClaimReport()) {
    // The job's own report is written: what is left (the driver's cleanup)
    // must not hold the job past a stop's grace.
    const int status = reported_status.load();
    if (status >= 0) ::_exit(status);
    return;
  }
  const PreparedWords& words = prepared->words[static_cast<size_t>(reason)];
  WriteReport(*prepared, words);
  WriteFully(STDERR_FILENO, words.line);
  ::_exit(1);
}

void AwaitEndByClaimant(int status) {
  // The claimant writes a few kilobytes and ends the process.
  for (int waited = 0; waited < 100; ++waited) ::usleep(50'000);
  ::_exit(status);
}

struct StopRequestsHeld::Mask {
  sigset_t before;
};

StopRequestsHeld::StopRequestsHeld() : mask_(std::make_unique<Mask>()) {
  const sigset_t stops = StopSignalSet();
  ::pthread_sigmask(SIG_BLOCK, &stops, &mask_->before);
}

// The mask as it was: a signal the caller had blocked stays blocked.
StopRequestsHeld::~StopRequestsHeld() { ::pthread_sigmask(SIG_SETMASK, &mask_->before, nullptr); }

void EndProcess(int status) { ::_exit(status); }

}  // namespace odbc2vok::platform
