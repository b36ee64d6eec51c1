/*
 * Loads a DLL and looks up its exports, each with the system's error number; addresses from Symbol
 * may dangle once the destructor frees the module.
 */
#include "platform/dynamic_library.h"

#include <windows.h>

namespace odbc2vok::platform {

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const std::string& name, int& error) {
  // Cleared first, since a successful call may leave an older error number in place.
  SetLastError(0);
  HMODULE handle = LoadLibraryA(name.c_str());
  error = static_cast<int>(GetLastError());
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<DynamicLibrary>(new DynamicLibrary(reinterpret_cast<void*>(handle)));
}

DynamicLibrary::~DynamicLibrary() { FreeLibrary(reinterpret_cast<HMODULE>(handle_)); }

void* DynamicLibrary::Symbol(const std::string& name, int& error) const {
  SetLastError(0);
  FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(handle_), name.c_str());
  error = static_cast<int>(GetLastError());
  return reinterpret_cast<void*>(address);
}

}  // namespace odbc2vok::platform
