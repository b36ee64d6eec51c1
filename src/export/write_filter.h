// Write-only filter streams in front of another stream. TaaWriteFilter passes
// each write on at once and counts what was accepted; TaaWriteBufferFilter
// gathers writes in a 16384-byte buffer and passes them on in whole blocks.
// Neither owns the stream it writes to, which must outlive the filter.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/stream.h"

namespace odbc2vok {

class TaaWriteFilter : public TStream {
 public:
  // Raises an assertion failure for an absent stream.
  explicit TaaWriteFilter(TStream* stream);

  // Always refused: the filter cannot read.
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  // Answers where the next byte goes, and a size query; refuses every real move.
  int64_t Seek(int64_t offset, int origin) override;

 protected:
  TStream& Underlying() { return *stream_; }

 private:
  int64_t forwarded_ = 0;
  TStream* stream_;
  bool sizing_ = false;
};

class TaaWriteBufferFilter final : public TaaWriteFilter {
 public:
  static constexpr size_t kBufferSize = 16384;

  explicit TaaWriteBufferFilter(TStream* stream);
  TaaWriteBufferFilter(const TaaWriteBufferFilter&) = delete;
  TaaWriteBufferFilter& operator=(const TaaWriteBufferFilter&) = delete;
  // Passes pending bytes on once; a refusal then goes unreported, so a caller
  // that must know calls Flush first.
  ~TaaWriteBufferFilter() override;

  // Accepts bytes into the buffer, passing full blocks on as more arrive;
  // returns how many were accepted before the underlying stream refused.
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, int origin) override;

  // Passes every pending byte on; false, keeping the refused bytes pending in
  // order, when the underlying stream accepted fewer.
  bool Flush();

  size_t Pending() const { return fill_; }

 private:
  std::unique_ptr<unsigned char[]> buffer_;
  size_t fill_ = 0;
};

}  // namespace odbc2vok
