// The output file as a stream: created (or emptied), opened for reading and
// writing and held exclusively, so that no other writer shares it. Owns the
// descriptor; Close reports whether every byte reached the file.
#pragma once

#include <cstdint>
#include <string>

#include "common/stream.h"

namespace odbc2vok::platform {

class FileStream final : public Stream {
 public:
  // Raises FileCreateError "Cannot create file "%s". %s" with the full path and
  // the system's text when the file cannot be created or held.
  explicit FileStream(const std::string& path);
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  ~FileStream() override;

  size_t Write(const void* buffer, size_t count) override;
  // Moves to |offset| bytes from the start; returns the new position, or -1
  // with the system's text kept for LastErrorText.
  int64_t Seek(int64_t offset);

  // Closes the file; returns false with the system's text when the close failed.
  bool Close(std::string& error);

  // The descriptor, or the Windows file handle, that the stream writes.
  intptr_t Handle() const { return handle_; }

  // The system's text for the last refused write or seek.
  const std::string& LastErrorText() const { return last_error_; }

 private:
  intptr_t handle_;  // a descriptor, or a Windows file handle
  std::string last_error_;
};

}  // namespace odbc2vok::platform
