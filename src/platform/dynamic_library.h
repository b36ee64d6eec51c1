// A shared library loaded at run time. The object owns the library handle and
// unloads the library when destroyed; addresses it handed out die with it.
#pragma once

#include <memory>
#include <string>

namespace odbc2vok::platform {

// The driver manager a program loads unless told otherwise.
#ifdef _WIN32
inline constexpr const char* kDefaultDriverManager = "ODBC32.DLL";
#else
inline constexpr const char* kDefaultDriverManager = "libodbc.so.2";
#endif

class DynamicLibrary {
 public:
  // Loads |name| with the system's library search. On failure returns null and
  // sets |error| to the system's last error code (0 when the system set none).
  static std::unique_ptr<DynamicLibrary> Load(const std::string& name, int& error);

  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary();

  // The address of an exported symbol, or null with |error| set as for Load.
  void* Symbol(const std::string& name, int& error) const;

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace odbc2vok::platform
