// What the stand-ins that copy this process (the helper, the stop keeper)
// share, before they copy it.
#pragma once

#include <signal.h>

namespace odbc2vok::platform::posix {

// The threads of this process, -1 when they cannot be counted. A process
// may copy itself only while it is 1: a copy could find a lock held by a
// thread that it does not have, and wait for ever.
int ThreadCount();

// Holds the stop requests back while it lives, from just before a copy is
// made: a request must find the copy with its own handling of requests in
// place, not with the job's. The copy calls Release once that is done.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;
  ~StopSignalsHeld() { Release(); }
  void Release() const;

 private:
  sigset_t before_;
};

}  // namespace odbc2vok::platform::posix
