// Memory that a helper process started after its allocation shares with this
// one (see helper_process.h): what either writes there, the other reads. It
// starts zero-filled. The owner gives the memory back; a moved-from owner
// holds none.
#pragma once

#include <cstddef>
#include <utility>

namespace odbc2vok::platform {

class SharedMemory {
 public:
  SharedMemory() = default;
  // Throws std::bad_alloc when the system has no room for |bytes|.
  explicit SharedMemory(size_t bytes);
  SharedMemory(SharedMemory&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  SharedMemory& operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
      SharedMemory gone(std::move(*this));
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~SharedMemory();

  unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace odbc2vok::platform
