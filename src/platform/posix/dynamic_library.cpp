/*
 * Ties a loaded library to the object that owns its handle: addresses from Symbol must not be used
 * once that object is destroyed.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <cerrno>

namespace odbc2vok::platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const std::string& name, int& error) {
  errno = 0;
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Can be nonzero even after success; only the pointer tells.
  error = errno;
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(handle));
}

DynamicLibrary::~DynamicLibrary() { ::dlclose(handle_); }

void* DynamicLibrary::Symbol(const std::string& name, int& error) const {
  errno = 0;
  void* address = ::dlsym(handle_, name.c_str());
  error = errno;
  return address;
}

}  // namespace odbc2vok::platform
