// The platform's stream: a byte sink with a position. Output files and the
// buffered filter of the export are streams; callers that must not lose bytes
// write through WriteBuffer, which writes all or fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace odbc2vok {

enum SeekOrigin : int { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;

  // Returns the number of bytes read or accepted; fewer than |count| is no failure.
  virtual size_t Read(void* buffer, size_t count) = 0;
  virtual size_t Write(const void* buffer, size_t count) = 0;
  // |origin| is a SeekOrigin number; returns the new position.
  virtual int64_t Seek(int64_t offset, int origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  // Asks for the current position, then the end, then seeks back.
  int64_t Size() {
    int64_t position = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
  }

  // Writes all |count| bytes or raises "Stream write error"; 0 bytes make no call.
  void WriteBuffer(const void* buffer, size_t count);
};

}  // namespace odbc2vok
