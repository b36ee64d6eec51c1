// A session holds one ODBC environment handle, allocated when the session is
// first activated and released when it is destroyed. The process-wide default
// session, SessionDefault, is owned by a DatabaseLayer that main keeps for the
// life of the process; activating any other session activates it first.
#pragma once

#include <memory>

namespace odbc2vok::source {

class Session {
 public:
  Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // Releases the environment handle. The process is ending then and its job
  // has reported already, so a failed release has nowhere to go.
  ~Session();

  bool Active() const { return environment_ != nullptr; }
  // Allocates the environment and asks for ODBC 3 behaviour; both calls checked.
  void Activate();
  // Releases the environment handle; raises OdbcError when the release fails.
  void Deactivate();

  void* EnvironmentHandle() const { return environment_; }

 private:
  void* environment_ = nullptr;
};

// The default session of the process. REQUIRES: a DatabaseLayer exists.
Session& SessionDefault();

// Owns SessionDefault from start-up to the end of the process; at its end the
// default session's environment is released and the driver manager unloaded.
class DatabaseLayer {
 public:
  DatabaseLayer();
  DatabaseLayer(const DatabaseLayer&) = delete;
  DatabaseLayer& operator=(const DatabaseLayer&) = delete;
  ~DatabaseLayer();

 private:
  std::unique_ptr<Session> default_session_;
};

}  // namespace odbc2vok::source
