// The requests to stop that reach a job from outside: a service manager's
// stop, Ctrl-C, a closed terminal or console. The first is recorded for the
// job to act on, which it does within its own time; a second ends the process
// at once, whatever the job is doing.
#pragma once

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

// Ends the process at once with |status|, running no exit handlers: a
// driver's thread may hold what they would wait for.
[[noreturn]] void EndProcess(int status);

}  // namespace odbc2vok::platform
