#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace odbc2vok::platform {

namespace {

// The first console event caught, -1 before.
std::atomic<long> caught{-1};

// Runs on a thread of its own, which Windows starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  long none = -1;
  if (!caught.compare_exchange_strong(none, static_cast<long>(event))) ::ExitProcess(1);
  // A closed console ends the process once this returns: the job gets the
  // time it needs to report, within the few seconds Windows allows.
  if (event == CTRL_CLOSE_EVENT) ::Sleep(3000);
  return TRUE;
}

}  // namespace

void CatchStopSignals() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

const char* StopSignalName() {
  switch (caught.load()) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "the closing of its console";
    default: return nullptr;
  }
}

void ReleaseStopSignals() { ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE); }

void EndProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

}  // namespace odbc2vok::platform
