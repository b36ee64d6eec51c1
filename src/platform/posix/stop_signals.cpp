#include "platform/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace odbc2vok::platform {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The first stop signal caught, 0 before; lock-free, so that the handler may
// set it.
std::atomic<int> caught{0};

void OnStopSignal(int number) {
  int none = 0;
  // A second request means the first was not enough: end now.
  if (!caught.compare_exchange_strong(none, number)) ::_exit(1);
}

}  // namespace

void CatchStopSignals() {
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

void ReleaseStopSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int number : kStopSignals) sigaction(number, &action, nullptr);
}

void EndProcess(int status) { ::_exit(status); }

}  // namespace odbc2vok::platform
