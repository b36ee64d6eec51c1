// A session holds the ODBC environment that its connections are made in,
// allocated when the first connection needs it and released when the session
// is destroyed; its connections must be closed first. A DatabaseLayer, which
// main keeps for the life of the process, unloads the driver manager at the
// end; every session must be gone by then.
#pragma once

#include "source/environment.h"

namespace odbc2vok::source {

class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Releases the environment handle, if one was allocated. The job has
  // reported by then, so a failed release has nowhere to go.
  ~Session() = default;

  bool Active() const { return static_cast<bool>(environment_); }
  // Allocates the environment and asks for ODBC 3 behaviour; both calls
  // checked. Does nothing when the session is active.
  void Activate();

  // REQUIRES: Active(). An SQLHENV.
  void* EnvironmentHandle() const { return environment_.handle(); }

 private:
  Environment environment_;
};

// Unloads the driver manager at its end: no ODBC call may follow.
class DatabaseLayer {
 public:
  DatabaseLayer() = default;
  DatabaseLayer(const DatabaseLayer&) = delete;
  DatabaseLayer& operator=(const DatabaseLayer&) = delete;
  ~DatabaseLayer();
};

}  // namespace odbc2vok::source
