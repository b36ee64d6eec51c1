// A write-only filter in front of another stream: gathers writes in a
// 16384-byte buffer and passes them on in whole blocks, so that a record
// costs no system call of its own. Does not own the stream it writes to,
// which must outlive the filter.
#pragma once

#include <memory>

#include "common/stream.h"

namespace odbc2vok::exporter {

class WriteFilter final : public Stream {
 public:
  static constexpr size_t kBufferSize = 16384;

  // REQUIRES: |stream| is not null.
  explicit WriteFilter(Stream* stream);
  WriteFilter(const WriteFilter&) = delete;
  WriteFilter& operator=(const WriteFilter&) = delete;
  // Passes pending bytes on once; a refusal then goes unreported, so a caller
  // that must know calls Flush first.
  ~WriteFilter() override;

  // Accepts bytes into the buffer, passing full blocks on as more arrive;
  // returns how many were accepted before the underlying stream refused.
  size_t Write(const void* buffer, size_t count) override;

  // Passes every pending byte on; false, keeping the refused bytes pending in
  // order, when the underlying stream accepted fewer.
  bool Flush();

 private:
  Stream* stream_;
  std::unique_ptr<unsigned char[]> buffer_;
  size_t fill_ = 0;
};

}  // namespace odbc2vok::exporter
