#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>
#include <utility>

#include "platform/profile.h"

namespace odbc2vok::platform {

namespace {

constexpr DWORD kEvents[] = {CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT};
constexpr const char* kEventNames[] = {"Ctrl-C", "Ctrl-Break", "the closing of its console"};
constexpr int kEventCount = 3;

// The same event, delivered again, comes within this time of the first.
constexpr ULONGLONG kSameRequestMs = 1000;

// The index of the first console event caught, -1 before, and when.
std::atomic<int> caught{-1};
std::atomic<ULONGLONG> caught_at{0};

std::atomic<bool> report_claimed{false};

// The last words. Windows runs each console event on a thread of its own,
// so they are written with the profile functions when they are needed.
struct Prepared {
  std::string file, section, key;
  std::vector<LastWords> words;
  int grace_ms = 0;
};
const Prepared* prepared = nullptr;
std::atomic<bool> prepared_ready{false};

std::atomic<int> pending_reason{-1};

// The wake-up of AwaitStopSignal: set until a wait takes it, so that none is
// lost to a wait that has not begun.
HANDLE WakeEvent() {
  static HANDLE event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);  // auto-reset; null: waits time out
  return event;
}

int EventIndex(DWORD event) {
  for (int i = 0; i < kEventCount; ++i) {
    if (kEvents[i] == event) return i;
  }
  return -1;
}

VOID CALLBACK OnEndTimer(PVOID, BOOLEAN) {
  const int reason = pending_reason.load();
  if (reason >= 0) EndWithLastWords(reason);
}

// Runs on a thread of its own, which Windows starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  const int index = EventIndex(event);
  if (index < 0) return FALSE;
  int none = -1;
  if (caught.compare_exchange_strong(none, index)) {
    caught_at = ::GetTickCount64();
    WakeStopWait();
    if (prepared_ready.load()) EndAfter(prepared->grace_ms, index);
  } else if (!(none == index && (caught_at.load() == 0 || ::GetTickCount64() - caught_at.load() < kSameRequestMs))) {
    // A second request: the first was not enough.
    if (prepared_ready.load()) EndWithLastWords(none);
    if (!prepared_ready.load()) EndProcess(1);
  }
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
  const int index = caught.load();
  return index >= 0 ? kEventNames[index] : nullptr;
}

std::vector<std::string> StopSignalNames() {
  return std::vector<std::string>(std::begin(kEventNames), std::end(kEventNames));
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

void PrepareLastWords(const std::string& file, const std::string& section, const std::string& key,
                      std::vector<LastWords> words, int grace_ms) {
  if (prepared_ready.load()) return;
  prepared = new Prepared{file, section, key, std::move(words), grace_ms};  // lives as long as the process
  prepared_ready = true;
  const int first = caught.load();
  if (first >= 0) EndAfter(grace_ms, first);
}

bool ClaimReport() {
  bool unclaimed = false;
  return report_claimed.compare_exchange_strong(unclaimed, true);
}

void EndAfter(int ms, int reason) {
  pending_reason = reason;
  // An earlier timer, when it fires, ends the job with the newer reason.
  HANDLE timer = nullptr;
  ::CreateTimerQueueTimer(&timer, nullptr, OnEndTimer, nullptr, ms > 0 ? static_cast<DWORD>(ms) : 0, 0,
                          WT_EXECUTEONLYONCE);
}

void EndWithLastWords(int reason) {
  if (!prepared_ready.load() || reason < 0 || static_cast<size_t>(reason) >= prepared->words.size()) return;
  if (!ClaimReport()) return;
  const LastWords& words = prepared->words[static_cast<size_t>(reason)];
  std::string refusal;  // nowhere to say it: the job ends all the same
  ProfileWrite(prepared->file, prepared->section, {{prepared->key, words.value}}, refusal);
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), words.line.data(), static_cast<DWORD>(words.line.size()), &written,
              nullptr);
  EndProcess(1);
}

void AwaitEndByClaimant(int status) {
  ::Sleep(5000);
  EndProcess(status);
}

// Console events run on threads of their own: the report's claim keeps them
// from writing beside the job.
struct StopRequestsHeld::Mask {};
StopRequestsHeld::StopRequestsHeld() = default;
StopRequestsHeld::~StopRequestsHeld() = default;

// A console event that comes after the report finds it claimed and waits
// for the job's own end.
void ReportWritten(int) {}

// TerminateProcess, not ExitProcess: the drivers' unload code, which the
// latter runs, may wait for a lock that a stopped thread holds.
void EndProcess(int status) {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  ::ExitProcess(static_cast<UINT>(status));  // not reached
}

}  // namespace odbc2vok::platform
