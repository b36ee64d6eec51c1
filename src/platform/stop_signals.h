// The requests to stop that reach a job from outside: a service manager's
// stop, Ctrl-C, a closed terminal or console. The first is recorded for the
// job to act on, which it does within its own time; a second ends the process
// at once, whatever the job is doing.
#pragma once

#include <functional>

namespace odbc2vok::platform {

// From now on, SIGTERM, SIGINT and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and
// the closing of the console) are recorded instead of ending the process.
void CatchStopSignals();

// The name of the first stop request recorded ("SIGTERM", "Ctrl-C"), or null.
// Safe from any thread.
const char* StopSignalName();

// Waits until a stop request arrives, WakeStopWait is called or |timeout_ms|
// milliseconds pass (a negative |timeout_ms|: no limit), so that a thread
// that watches for stops sleeps until there is something to do instead of
// waking up to look. It may return early; a request or a wake-up that came
// before the wait began ends it at once, once.
void AwaitStopSignal(int timeout_ms);

// Ends the wait of AwaitStopSignal, or the next one. Safe from any thread.
void WakeStopWait();

// In a helper process: the stop requests end it at once again, since the job
// that started it reports them.
void ReleaseStopSignals();

// Keeps a stop request's promise for a process that runs no thread to do so:
// a copy of the process, made by Start, waits for the first request; when the
// process has not ended |grace_ms| after it, the copy records the request as
// the process did (StopSignalName), calls |report| (its objects are as they
// were when it was made) and then ends the process with status 1, as a
// second request does. A process of one thread keeps the fast paths that the
// C library and the drivers take for a lone thread.
class StopKeeper {
 public:
  StopKeeper() = default;
  StopKeeper(const StopKeeper&) = delete;
  StopKeeper& operator=(const StopKeeper&) = delete;
  ~StopKeeper() { End(); }

  // False where no copy can be made: on Windows, where stop requests are not
  // caught, and in a process of more than one thread (a copy could find a
  // lock held by a thread it does not have). REQUIRES: not started.
  bool Start(int grace_ms, std::function<void()> report);
  bool Started() const { return process_ >= 0; }

  // Ends the copy and waits for it. A copy that has begun to report finishes
  // first, and so ends this process.
  void End();

 private:
  int channel_ = -1;  // closed: the copy ends
  long process_ = -1;
};

// Ends the process at once with |status|, running no exit handlers: a
// driver's thread may hold what they would wait for.
[[noreturn]] void EndProcess(int status);

}  // namespace odbc2vok::platform
