#include "platform/shared_memory.h"

#include <sys/mman.h>

#include <new>

namespace odbc2vok::platform {

SharedMemory::SharedMemory(size_t bytes) {
  if (bytes == 0) return;
  // Anonymous and shared: a forked helper keeps the very same pages.
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  data_ = static_cast<unsigned char*>(memory);
  size_ = bytes;
}

SharedMemory::~SharedMemory() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

}  // namespace odbc2vok::platform
