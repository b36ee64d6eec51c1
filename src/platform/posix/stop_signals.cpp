#include "platform/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>

#include "platform/posix/copies.h"

namespace odbc2vok::platform {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The first stop signal caught, 0 before; lock-free, so that the handler may
// set it.
std::atomic<int> caught{0};

// The wake-up pipe of AwaitStopSignal: a byte written wakes the wait, and
// stays until read, so that none is lost to a wait that has not begun. Both
// ends are non-blocking: a full pipe already holds a wake-up. -1 until made.
std::atomic<int> wake_read{-1};
std::atomic<int> wake_write{-1};

void MakeWakePipe() {
  static std::once_flag made;
  std::call_once(made, [] {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // waits then end by their timeout alone
    wake_read = ends[0];
    wake_write = ends[1];
  });
}

// |byte|: the stop signal's number, 0 for a wake-up alone; the stop keeper
// learns which request came from it.
void WriteWakeUp(char byte) {
  const int fd = wake_write.load();
  if (fd < 0) return;
  const int saved = errno;  // a signal handler leaves errno as it found it
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  errno = saved;
}

void OnStopSignal(int number) {
  int none = 0;
  // A second request means the first was not enough: end now.
  if (!caught.compare_exchange_strong(none, number)) ::_exit(1);
  WriteWakeUp(static_cast<char>(number));
}

void SetStopHandlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Calls a signal interrupts start again: the job stops at its own pace,
  // through the driver's cancel, not through a failed read somewhere.
  action.sa_flags = SA_RESTART;
  for (int number : kStopSignals) sigaction(number, &action, nullptr);
}

// How long the stop keeper may take to end once told: it ends at once unless
// it is reporting.
constexpr int kKeeperEndTimeoutMs = 10000;

// The stop keeper's life: it waits for the first stop request that the job
// records, then for the job to end; when the grace passes first, it reports
// the request and ends the job. It ends when |channel| closes: the job has
// ended, or no longer needs it.
[[noreturn]] void KeepStops(int channel, pid_t job, int grace_ms, const std::function<void()>& report) {
  using Clock = std::chrono::steady_clock;
  int request = 0;
  Clock::time_point due{};
  pollfd waits[2] = {{wake_read.load(), POLLIN, 0}, {channel, POLLIN, 0}};
  for (;;) {
    int timeout_ms = -1;
    if (request != 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
      if (left <= 0) break;
      timeout_ms = static_cast<int>(left);
    }
    if (::poll(waits, 2, timeout_ms) < 0 && errno != EINTR) ::_exit(0);
    if (waits[1].revents != 0) ::_exit(0);
    if ((waits[0].revents & POLLIN) != 0) {
      char bytes[64];
      ssize_t count;
      while ((count = ::read(waits[0].fd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count && request == 0; ++i) request = bytes[i];
      }
      if (request != 0 && due == Clock::time_point{}) due = Clock::now() + std::chrono::milliseconds(grace_ms);
    }
  }
  caught = request;
  try {
    report();
  } catch (...) {
    // The job ends all the same: its caller must not wait on.
  }
  // The job recorded the first request: this one ends it with status 1. A
  // job that has ended meanwhile has left the copy to another parent.
  if (::getppid() == job) ::kill(job, SIGTERM);
  ::_exit(0);
}

}  // namespace

void CatchStopSignals() {
  // Made before the handler can run, which may not make it.
  MakeWakePipe();
  SetStopHandlers(OnStopSignal);
}

const char* StopSignalName() {
  switch (caught.load()) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return nullptr;
  }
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
  WriteWakeUp(0);
}

void ReleaseStopSignals() { SetStopHandlers(SIG_DFL); }

bool StopKeeper::Start(int grace_ms, std::function<void()> report) {
  MakeWakePipe();
  if (wake_read.load() < 0 || posix::ThreadCount() != 1) return false;
  // A socket pair rather than a pipe: the job's end is shut for every copy
  // of it at once, the helper's too, and the job sees the copy's end close.
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  // No request may reach the copy before it ignores them: one meant for the
  // job (Ctrl-C reaches every process of the terminal's job) must not end it.
  const posix::StopSignalsHeld held;
  const pid_t job = ::getpid();
#ifdef __linux__
  // The copy is told apart from the job and its helper in a list of
  // processes by its name, which it has from its first moment on.
  char name[16] = {};
  ::prctl(PR_GET_NAME, name);
  ::prctl(PR_SET_NAME, "odbc2vok keeper");
#endif
  const pid_t process = ::fork();
#ifdef __linux__
  if (process != 0) ::prctl(PR_SET_NAME, name);
#endif
  if (process == 0) {
    ::close(ends[1]);
    SetStopHandlers(SIG_IGN);
    // A report to a closed standard error must not end the copy before the job.
    ::signal(SIGPIPE, SIG_IGN);
    held.Release();
    KeepStops(ends[0], job, grace_ms, report);
  }
  ::close(ends[0]);
  if (process < 0) {
    ::close(ends[1]);
    return false;
  }
  channel_ = ends[1];
  process_ = process;
  return true;
}

void StopKeeper::End() {
  if (process_ < 0) return;
  ::shutdown(channel_, SHUT_WR);
  // The copy ends at once, unless it is reporting (and then ends this
  // process): its end of the channel closes as it ends.
  pollfd end{channel_, POLLIN, 0};
  int polled;
  while ((polled = ::poll(&end, 1, kKeeperEndTimeoutMs)) < 0 && errno == EINTR) {
  }
  ::close(channel_);
  channel_ = -1;
  const auto process = static_cast<pid_t>(process_);
  process_ = -1;
  if (polled <= 0) ::kill(process, SIGKILL);
  while (::waitpid(process, nullptr, 0) < 0 && errno == EINTR) {
  }
}

posix::StopSignalsHeld::StopSignalsHeld() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int number : kStopSignals) sigaddset(&stops, number);
  ::pthread_sigmask(SIG_BLOCK, &stops, &before_);
}

void posix::StopSignalsHeld::Release() const { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void EndProcess(int status) { ::_exit(status); }

}  // namespace odbc2vok::platform
