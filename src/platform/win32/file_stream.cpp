/*
 * Writes a file through a Win32 handle kept as an integer, which is -1 once Close has taken it.
 * The constructor throws when it cannot create the file; Write and Seek leave the reason in
 * last_error_, and Close hands its own to the caller.
 */
#include "platform/file_stream.h"

#include <windows.h>

#include "common/exceptions.h"
#include "platform/files.h"

namespace odbc2vok::platform {

namespace {
HANDLE H(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
}  // namespace

// An existing file at |path| loses its contents here.
FileStream::FileStream(const std::string& path) {
  // Share mode 0: no other opener may read or write the file while it is written.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    throw FileCreateError("Cannot create file \"" + platform::FullPath(path) + "\". " +
                        ErrorText(static_cast<int>(GetLastError())));
  }
  handle_ = reinterpret_cast<intptr_t>(file);
}

FileStream::~FileStream() {
  if (handle_ != -1) CloseHandle(H(handle_));  // a path that is already failing; Close reports
}

size_t FileStream::Write(const void* buffer, size_t count) {
  DWORD written = 0;
  if (!WriteFile(H(handle_), buffer, static_cast<DWORD>(count), &written, nullptr)) {
    last_error_ = ErrorText(static_cast<int>(GetLastError()));
  }
  // A short count without a failed call leaves last_error_ as it was.
  return written;
}

int64_t FileStream::Seek(int64_t offset) {
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(H(handle_), distance, &position, FILE_BEGIN)) {
    last_error_ = ErrorText(static_cast<int>(GetLastError()));
    return -1;
  }
  return position.QuadPart;
}

bool FileStream::Close(std::string& error) {
  HANDLE file = H(handle_);
  // Cleared even if closing fails, so that the destructor cannot close the same handle twice.
  handle_ = -1;
  if (CloseHandle(file)) return true;
  error = ErrorText(static_cast<int>(GetLastError()));
  return false;
}

}  // namespace odbc2vok::platform
