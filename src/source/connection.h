// An ODBC connection handle with one owner: allocated in an environment that
// must outlive it, disconnected and freed when its owner goes. The statements
// on it must be freed first. The handle is an SQLHDBC; this header keeps the
// ODBC declarations to itself, since the database that owns one is seen by
// the job.
#pragma once

namespace odbc2vok::source {

class Connection {
 public:
  // A connection in |environment| (an SQLHENV), the allocation checked as
  // AllocateHandle does: a failure that hands a handle out all the same
  // frees it before it is raised.
  static Connection Allocate(void* environment);

  Connection() = default;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Closes as Close does, but a failure then has nowhere to go: the failure
  // that came first is what counts.
  ~Connection();

  explicit operator bool() const { return handle_ != nullptr; }
  void* handle() const { return handle_; }

  // Disconnects, whatever the driver answers, since the handle is freed
  // next, and frees the handle; raises OdbcError when the release fails.
  // The connection is empty after, either way.
  void Close();
  // Frees the handle of a connect that the driver refused without a word:
  // unchecked, since there is nothing to report on it, and without a
  // disconnect, since it never connected.
  void Abandon();

 private:
  explicit Connection(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace odbc2vok::source
