#include "export/write_filter.h"

#include <cstring>
#include <string>

#include "platform/exceptions.h"

namespace odbc2vok {

namespace {

constexpr const char* kUnit = "aaStrms";

[[noreturn]] void Refuse(const std::string& text, int line) {
  throw EAssertionFailed(text, kUnit, line);
}

}  // namespace

TaaWriteFilter::TaaWriteFilter(TStream* stream) : stream_(stream) {
  if (stream == nullptr) Refuse("TaaWriteFilter.Create: the stream cannot be nil", __LINE__);
}

size_t TaaWriteFilter::Read(void*, size_t) {
  Refuse("TaaWriteFilter.Read: a write-only filter cannot read", __LINE__);
}

size_t TaaWriteFilter::Write(const void* buffer, size_t count) {
  if (sizing_) Refuse("TaaWriteFilter.Write: cannot write whilst getting size", __LINE__);
  size_t accepted = stream_->Write(buffer, count);
  forwarded_ += static_cast<int64_t>(accepted);
  return accepted;
}

int64_t TaaWriteFilter::Seek(int64_t offset, int origin) {
  if (origin < soBeginning || origin > soEnd) {
    Refuse("TaaWriteFilter.Seek: invalid origin (" + std::to_string(origin) + ")", __LINE__);
  }
  if (!sizing_ && offset == 0 && origin == soCurrent) return forwarded_;
  if (!sizing_ && offset == 0 && origin == soEnd) {
    sizing_ = true;
    return forwarded_;
  }
  if (sizing_ && origin == soBeginning) {
    sizing_ = false;  // the size query is over, answered or not
    if (offset == forwarded_) return forwarded_;
  }
  Refuse("TaaWriteFilter.Seek: a write filter cannot change its position", __LINE__);
}

TaaWriteBufferFilter::TaaWriteBufferFilter(TStream* stream)
    : TaaWriteFilter(stream), buffer_(new unsigned char[kBufferSize]) {}

TaaWriteBufferFilter::~TaaWriteBufferFilter() {
  if (buffer_ && fill_ > 0) Flush();  // result ignored: see the header
}

bool TaaWriteBufferFilter::Flush() {
  const size_t pending = fill_;
  const size_t accepted = Underlying().Write(buffer_.get(), pending);
  if (accepted == pending) {
    fill_ = 0;
    return true;
  }
  if (accepted > 0 && accepted < pending) {
    std::memmove(buffer_.get(), buffer_.get() + accepted, pending - accepted);
    fill_ = pending - accepted;
  }
  return false;
}

size_t TaaWriteBufferFilter::Write(const void* buffer, size_t count) {
  const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
  size_t accepted = 0;
  if (fill_ == kBufferSize && !Flush()) return 0;
  size_t n = std::min(count, kBufferSize - fill_);
  std::memcpy(buffer_.get() + fill_, bytes, n);
  fill_ += n;
  accepted += n;
  while (accepted < count) {
    if (!Flush()) return accepted;
    n = std::min(count - accepted, kBufferSize);
    std::memcpy(buffer_.get(), bytes + accepted, n);
    fill_ = n;
    accepted += n;
  }
  return accepted;
}

int64_t TaaWriteBufferFilter::Seek(int64_t offset, int origin) {
  if (offset == 0 && origin == soCurrent) {
    return Underlying().Position() + static_cast<int64_t>(fill_);
  }
  return TaaWriteFilter::Seek(offset, origin);
}

}  // namespace odbc2vok
