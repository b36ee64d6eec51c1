// An ODBC environment handle with one owner: allocated and set to ODBC 3
// behaviour together, freed when its owner goes. Every connection made in it
// must be freed first. The handle is an SQLHENV; this header keeps the ODBC
// declarations to itself, since the session that owns one is seen by the job.
#pragma once

namespace odbc2vok::source {

class Environment {
 public:
  // Allocates an environment and asks for ODBC 3 behaviour, both calls
  // checked; a refused setting frees the handle before the failure is raised.
  static Environment Allocate();

  Environment() = default;
  Environment(Environment&& other) noexcept;
  Environment& operator=(Environment&& other) noexcept;
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;
  // Frees the handle, checked, but a failure then has nowhere to go: the
  // process is ending, or a failure that came first is being reported.
  ~Environment();

  explicit operator bool() const { return handle_ != nullptr; }
  void* handle() const { return handle_; }

  // Frees the handle and raises OdbcError when the release fails; the
  // environment is empty after, either way.
  void Free();

 private:
  explicit Environment(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace odbc2vok::source
