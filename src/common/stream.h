// A byte sink. The output file and the buffered filter in front of it are
// streams; callers that must not lose bytes write through WriteBuffer, which
// writes all or fails.
#pragma once

#include <cstddef>

namespace odbc2vok {

class Stream {
 public:
  virtual ~Stream() = default;

  // Returns the number of bytes accepted; fewer than |count| is no failure.
  virtual size_t Write(const void* buffer, size_t count) = 0;

  // Writes all |count| bytes or raises "Stream write error"; 0 bytes make no call.
  void WriteBuffer(const void* buffer, size_t count);
};

}  // namespace odbc2vok
