#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace odbc2vok::platform {

namespace {

// The first console event caught, -1 before.
std::atomic<long> caught{-1};

// The wake-up of AwaitStopSignal: set until a wait takes it, so that none is
// lost to a wait that has not begun.
HANDLE WakeEvent() {
  static HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset; null: waits time out
  return event;
}

// Runs on a thread of its own, which Windows starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  long none = -1;
  if (!caught.compare_exchange_strong(none, static_cast<long>(event))) ::ExitProcess(1);
  WakeStopWait();
  // A closed console ends the process once this returns: the job gets the
  // time it needs to report, within the few seconds Windows allows.
  if (event == CTRL_CLOSE_EVENT) ::Sleep(3000);
  return TRUE;
}

}  // namespace

void CatchStopSignals() {
  WakeEvent();
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

const char* StopSignalName() {
  switch (caught.load()) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "the closing of its console";
    default: return nullptr;
  }
}

void AwaitStopSignal(int timeout_ms) {
  const HANDLE event = WakeEvent();
  const DWORD wait = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  if (event == nullptr) {
    // Without the event, the caller looks every tenth of a second.
    ::Sleep(wait < 100 ? wait : 100);
    return;
  }
  ::WaitForSingleObject(event, wait);
}

void WakeStopWait() {
  const HANDLE event = WakeEvent();
  if (event != nullptr) ::SetEvent(event);
}

void ReleaseStopSignals() { ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

// Windows cannot copy a process; the job watches with a thread of its own.
bool StopKeeper::Start(int, std::function<void()>) { return false; }

void StopKeeper::End() {}

void EndProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace odbc2vok::platform
