#include "platform/helper_process.h"
#include "platform/stop_signals.h"
#include "platform/posix/copies.h"
#include "platform/posix/descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace odbc2vok::platform {

namespace {

using Clock = std::chrono::steady_clock;

enum class Readiness { kReady, kTimedOut, kFailed };

// Waits until |descriptor| can be read or |deadline| has passed; a signal
// that cuts the wait short leaves the time left to wait. Rounded up: a wait
// of a millisecond, its first microseconds gone, still waits, and does not
// end before a byte on its way is read.
Readiness AwaitReadable(int descriptor, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Readiness::kTimedOut;
    pollfd ready{descriptor, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left));
    if (polled > 0) return Readiness::kReady;
    if (polled == 0) return Readiness::kTimedOut;
    if (errno != EINTR) return Readiness::kFailed;
  }
}

// Collects |process|, which has ended or is about to.
void Collect(pid_t process) {
  while (::waitpid(process, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

Channel::Channel(Channel&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

Channel& Channel::operator=(Channel&& other) noexcept {
  if (this != &other) {
    Channel gone(std::move(*this));
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

Channel::~Channel() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool Channel::Send(const void* message, size_t size) {
  const char* at = static_cast<const char*>(message);
  while (size > 0) {
    // MSG_NOSIGNAL: a helper that has ended must not end this process with
    // SIGPIPE; the caller hears of it from the result.
    const ssize_t sent = ::send(descriptor_, at, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool Channel::Receive(void* message, size_t size) { return Receive(message, size, -1) == Receipt::kReceived; }

Channel::Receipt Channel::Receive(void* message, size_t size, int timeout_ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  if (descriptor_ < 0) return Receipt::kClosed;
  char* at = static_cast<char*>(message);
  while (size > 0) {
    if (timeout_ms >= 0) {
      switch (AwaitReadable(descriptor_, deadline)) {
        case Readiness::kReady:
          break;
        case Readiness::kTimedOut:
          return Receipt::kTimedOut;
        case Readiness::kFailed:
          return Receipt::kClosed;
      }
    }
    const ssize_t received = ::recv(descriptor_, at, size, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return Receipt::kClosed;
    at += received;
    size -= static_cast<size_t>(received);
  }
  return Receipt::kReceived;
}

namespace posix {

int ThreadCount() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(tasks);
  return count;
}

}  // namespace posix

namespace {

// Whether |process| ended within |timeout_ms|, told by a descriptor of it,
// which becomes readable as it ends; nullopt where the system gives none.
std::optional<bool> WaitThroughDescriptor(pid_t process, int timeout_ms) {
#ifdef SYS_pidfd_open
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const posix::Descriptor descriptor(static_cast<int>(::syscall(SYS_pidfd_open, process, 0)));
  if (descriptor.get() < 0) return std::nullopt;
  // A wait that cannot go on counts as one that ran out: the helper is ended.
  return AwaitReadable(descriptor.get(), deadline) == Readiness::kReady;
#else
  (void)process;
  (void)timeout_ms;
  return std::nullopt;
#endif
}

// Waits for |process| to end and collects it; false when it has not ended
// within |timeout_ms|. A helper mostly ends within a few milliseconds of
// being told, while it gives its memory back: the wait ends with it, where
// looking again after pauses that double would overshoot by as much.
bool AwaitEnd(pid_t process, int timeout_ms) {
  if (const std::optional<bool> ended = WaitThroughDescriptor(process, timeout_ms)) {
    if (*ended) Collect(process);
    return *ended;
  }
  // Looks often at first, since a copy told to end mostly ends at once, and
  // then every 10 ms.
  useconds_t pause_us = 100;
  for (int64_t waited_us = 0;; waited_us += pause_us, pause_us = std::min<useconds_t>(pause_us * 2, 10000)) {
    const pid_t ended = ::waitpid(process, nullptr, WNOHANG);
    if (ended == process || (ended < 0 && errno != EINTR)) return true;
    if (waited_us >= int64_t{timeout_ms} * 1000) return false;
    ::usleep(pause_us);
  }
}

double Seconds(const timespec& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// How long a helper may take to end once its channel is closed: it ends as
// soon as it reads the end of the channel, unless it has stalled.
constexpr int kEndTimeoutMs = 1000;

}  // namespace

bool HelperProcess::Available() {
  cpu_set_t processors;
  CPU_ZERO(&processors);
  if (::sched_getaffinity(0, sizeof processors, &processors) != 0) return false;
  return CPU_COUNT(&processors) >= 2;
}

namespace {

// Closes every descriptor from 3 on but |kept| and makes standard input and
// output lead nowhere; standard error stays, for the progress line that the
// helper draws on a terminal.
void KeepOnly(std::vector<int> kept) {
  std::sort(kept.begin(), kept.end());
  unsigned int from = 3;
  for (int descriptor : kept) {
    if (descriptor < static_cast<int>(from)) continue;
    if (static_cast<unsigned int>(descriptor) > from) ::close_range(from, static_cast<unsigned int>(descriptor) - 1, 0);
    from = static_cast<unsigned int>(descriptor) + 1;
  }
  ::close_range(from, ~0U, 0);
  const int nowhere = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nowhere < 0) return;
  for (int stream = 0; stream < 2; ++stream) {
    // A job started with a standard stream closed may write its file there.
    if (std::find(kept.begin(), kept.end(), stream) == kept.end()) ::dup2(nowhere, stream);
  }
  if (nowhere > 2) ::close(nowhere);
}

// Keeps this process's children until it collects them: a program that
// inherits SIGCHLD ignored, from whoever started it, would have them
// collected as they end, and the helper's number could pass to another
// process while this one still waits for it, holds it to a processor or
// ends it.
void KeepChildrenUntilCollected() {
  struct sigaction current {};
  if (::sigaction(SIGCHLD, nullptr, &current) != 0) return;
  if (current.sa_handler != SIG_IGN && (current.sa_flags & SA_NOCLDWAIT) == 0) return;
  struct sigaction kept {};
  kept.sa_handler = SIG_DFL;
  sigemptyset(&kept.sa_mask);
  ::sigaction(SIGCHLD, &kept, nullptr);
}

}  // namespace

bool HelperProcess::Start(const std::function<void(Channel&)>& work, intptr_t kept) {
  // Counted just before the fork: a driver starts its threads while it
  // connects and executes, and the job's own rests meanwhile.
  if (posix::ThreadCount() != 1) return false;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  Channel mine(ends[0]);
  Channel theirs(ends[1]);
  const pid_t starter = ::getpid();
  KeepChildrenUntilCollected();
  std::optional<StopRequestsHeld> held(std::in_place);
  const pid_t process = ::fork();
  if (process < 0) return false;
  if (process == 0) {
    // The helper: its work, then the end, without unwinding into the frames
    // it was copied with (they belong to the starter) or running exit
    // handlers (the drivers' among them).
    mine = Channel();
    // The job acts on stop requests and ends its helper as it ends, however
    // it ends: the helper leaves the requests to it and dies with it.
    for (int number : {SIGTERM, SIGINT, SIGHUP}) ::signal(number, SIG_IGN);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    if (::getppid() != starter) ::_exit(0);
    KeepOnly({theirs.descriptor(), static_cast<int>(kept)});
    held.reset();
    try {
      work(theirs);
    } catch (...) {
      // Nothing may leave the helper: the starter sees the channel close.
    }
    ::_exit(0);
  }
  channel_ = std::move(mine);
  process_ = process;
  return true;
}

HelperProcess::Times HelperProcess::ProcessorTimes() const {
  Times times;
#ifdef RUSAGE_THREAD
  const int whose = RUSAGE_THREAD;
#else
  const int whose = RUSAGE_SELF;  // where threads are not told apart: all of them
#endif
  struct rusage usage {};
  // The clocks, not the usage's times, which the kernel counts in ticks.
  timespec own {};
  clockid_t helpers_clock;
  timespec helpers {};
  if (process_ < 0 || ::getrusage(whose, &usage) != 0 || ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own) != 0 ||
      ::clock_getcpuclockid(static_cast<pid_t>(process_), &helpers_clock) != 0 ||
      ::clock_gettime(helpers_clock, &helpers) != 0) {
    return times;
  }
  times.known = true;
  times.own_seconds = Seconds(own);
  times.own_waits = usage.ru_nvcsw;
  times.helper_seconds = Seconds(helpers);
  return times;
}

void HelperProcess::ShareThisProcessor() {
  const int processor = ::sched_getcpu();
  if (processor < 0 || process_ < 0) return;
  cpu_set_t only;
  CPU_ZERO(&only);
  CPU_SET(processor, &only);
  // A refusal (the processor taken from this process's set meanwhile) leaves
  // the helper where it may run already, and as it runs there.
  if (::sched_setaffinity(static_cast<pid_t>(process_), sizeof only, &only) != 0) return;
  // As batch work the helper keeps its share of the processor, but its
  // waking up to look for its blocks no longer takes the processor from
  // this process in the middle of a fetch. A refusal leaves it as it was.
  const sched_param batch{};
  ::sched_setscheduler(static_cast<pid_t>(process_), SCHED_BATCH, &batch);
}

void HelperProcess::Kill() {
  if (process_ < 0) return;
  ::kill(static_cast<pid_t>(process_), SIGKILL);
  Collect(static_cast<pid_t>(process_));
  process_ = -1;
}

HelperProcess::~HelperProcess() {
  if (process_ < 0) return;
  channel_ = Channel();
  if (!AwaitEnd(static_cast<pid_t>(process_), kEndTimeoutMs)) Kill();
}

}  // namespace odbc2vok::platform
