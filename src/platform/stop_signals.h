// The requests to stop that reach a job from outside: a service manager's
// stop, Ctrl-C, a closed terminal or console. The first is recorded for the
// job to act on, which it does within its own time. The same request
// delivered again within a second (to the job, then to its process group, as
// timeout, shells and service managers do) is that request still; a later,
// second request ends the job at once. A request that the job's caller set
// to be ignored (nohup, a background job of a shell) stays ignored.
//
// A job ended early leaves its last words, prepared before it began: its
// report, written into its setup file, and a line on standard error. The
// report is written once, by whoever claims it first: the job's own end, a
// stop it could not act on in time, a time limit its driver did not keep.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace odbc2vok::platform {

// From now on, SIGTERM, SIGINT and SIGHUP (on Windows: Ctrl-C, Ctrl-Break and
// the closing of the console) are recorded instead of ending the process,
// unless the process was started with them ignored.
void CatchStopSignals();

// The name of the first stop request recorded ("SIGTERM", "Ctrl-C"), or null.
// Safe from any thread.
const char* StopSignalName();

// The names a stop request can have, in the order in which PrepareLastWords
// takes their words.
std::vector<std::string> StopSignalNames();

// Waits until a stop request arrives, WakeStopWait is called or |timeout_ms|
// milliseconds pass (a negative |timeout_ms|: no limit), so that a thread
// that watches for stops sleeps until there is something to do instead of
// waking up to look. It may return early; a request or a wake-up that came
// before the wait began ends it at once, once.
void AwaitStopSignal(int timeout_ms);

// Ends the wait of AwaitStopSignal, or the next one. Safe from any thread.
void WakeStopWait();

// What the job leaves when it is ended early for one reason: |value| as the
// key of the report, |line| (with its end) on standard error.
struct LastWords {
  std::string value;
  std::string line;
};

// Prepares the job's last words: for each reason, |key| of |section| of the
// profile |file| and a line on standard error. The words of the stop
// requests come first, in the order of StopSignalNames(); the job's own
// reasons follow. From now on a stop request that the job does not act on
// within |grace_ms| ends it with its words. REQUIRES: called once, before the
// job starts a thread or a driver call.
void PrepareLastWords(const std::string& file, const std::string& section, const std::string& key,
                      std::vector<LastWords> words, int grace_ms);

// Claims the job's report for the caller: true for the first caller only.
// Safe from any thread and from a signal handler.
bool ClaimReport();

// Ends the process with the last words of |reason| (an index of the words
// prepared) once |ms| milliseconds have passed, unless the report has been
// claimed by then. A later call replaces an earlier one. Safe from any thread.
void EndAfter(int ms, int reason);

// Writes the last words of |reason| and ends the process with status 1,
// where the report is not claimed yet; returns otherwise, leaving the end to
// its claimant. Safe from any thread and from a signal handler.
void EndWithLastWords(int reason);

// Waits for the claimant of the report to end the process, which it does
// once its report is written; ends it with |status| should it fail to within
// a few seconds.
[[noreturn]] void AwaitEndByClaimant(int status);

// Holds the stop requests back on this thread while it lives: the job's own
// report is written whole before a request is acted on.
class StopRequestsHeld {
 public:
  StopRequestsHeld();
  StopRequestsHeld(const StopRequestsHeld&) = delete;
  StopRequestsHeld& operator=(const StopRequestsHeld&) = delete;
  ~StopRequestsHeld();

 private:
  struct Mask;
  std::unique_ptr<Mask> mask_;  // as it was before, on POSIX
};

// The job's own report is written and it ends with |status|: a stop request
// that comes while it cleans up ends it at once with that status.
void ReportWritten(int status);

// Ends the process at once with |status|, running no exit handlers: a
// driver's thread may hold what they would wait for.
[[noreturn]] void EndProcess(int status);

}  // namespace odbc2vok::platform
