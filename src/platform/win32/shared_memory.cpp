#include "platform/shared_memory.h"

#include <windows.h>

#include <new>

namespace odbc2vok::platform {

// Windows starts no helper processes: the memory is this process's own,
// committed zero-filled pages.
SharedMemory::SharedMemory(size_t bytes) {
  if (bytes == 0) return;
  void* memory = ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (memory == nullptr) throw std::bad_alloc();
  data_ = static_cast<unsigned char*>(memory);
  size_ = bytes;
}

SharedMemory::~SharedMemory() {
  if (data_ != nullptr) ::VirtualFree(data_, 0, MEM_RELEASE);
}

}  // namespace odbc2vok::platform
