/*
 * Bytes gather at the front of the buffer, and fill_ counts those not yet passed on. Write empties
 * a full buffer only when more bytes arrive, so the last ones wait for Flush or the destructor.
 */
#include "export/write_filter.h"

#include <algorithm>
#include <cstring>

namespace odbc2vok::exporter {

WriteFilter::WriteFilter(Stream* stream) : stream_(stream), buffer_(new unsigned char[kBufferSize]) {}

WriteFilter::~WriteFilter() {
  if (fill_ > 0) Flush();  // result ignored: see the header
}

bool WriteFilter::Flush() {
  const size_t pending = fill_;
  const size_t accepted = stream_->Write(buffer_.get(), pending);
  if (accepted == pending) {
    fill_ = 0;
    return true;
  }
  // With 100 bytes pending and 30 accepted, the other 70 move to the front, so a retry repeats
  // none.
  if (accepted > 0 && accepted < pending) {
    std::memmove(buffer_.get(), buffer_.get() + accepted, pending - accepted);
    fill_ = pending - accepted;
  }
  return false;
}

size_t WriteFilter::Write(const void* buffer, size_t count) {
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  size_t accepted = 0;
  if (fill_ == kBufferSize && !Flush()) return 0;
  size_t n = std::min(count, kBufferSize - fill_);
  std::memcpy(buffer_.get() + fill_, bytes, n);
  fill_ += n;
  accepted += n;
  // The buffer is full on each pass: 20000 bytes into an empty one flush 16384 and leave 3616.
  while (accepted < count) {
    if (!Flush()) return accepted;
    n = std::min(count - accepted, kBufferSize);
    std::memcpy(buffer_.get(), bytes + accepted, n);
    fill_ = n;
    accepted += n;
  }
  return accepted;
}

}  // namespace odbc2vok::exporter
