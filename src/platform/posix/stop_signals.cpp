#include "platform/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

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

void WriteWakeUp() {
  const int fd = wake_write.load();
  if (fd < 0) return;
  const int saved = errno;  // a signal handler leaves errno as it found it
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  errno = saved;
}

void OnStopSignal(int number) {
  int none = 0;
  // A second request means the first was not enough: end now.
  if (!caught.compare_exchange_strong(none, number)) ::_exit(1);
  WriteWakeUp();
}

}  // namespace

void CatchStopSignals() {
  // Made before the handler can run, which may not make it.
  MakeWakePipe();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Calls a signal interrupts start again: the job stops at its own pace,
  // through the driver's cancel, not through a failed read somewhere.
  action.sa_flags = SA_RESTART;
  for (int number : kStopSignals) sigaction(number, &action, nullptr);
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
  WriteWakeUp();
}

void ReleaseStopSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int number : kStopSignals) sigaction(number, &action, nullptr);
}

void EndProcess(int status) { ::_exit(status); }

}  // namespace odbc2vok::platform
