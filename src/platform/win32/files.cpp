#include "platform/files.h"

#include <windows.h>
// The platform names its own ReplaceFile so; ours is the one of files.h.
#undef ReplaceFile

#include <cstdlib>
#include <vector>

namespace odbc2vok::platform {

namespace {

// Closes a Windows handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  std::string reason;
  return ReadWholeFile(path, reason);
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& reason) {
  // A directory opens only with backup semantics, so it fails here as one
  // that may not be read.
  Handle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    reason = ErrorText(static_cast<int>(GetLastError()));
    return std::nullopt;
  }
  std::string contents;
  char chunk[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr)) {
      // Part of a file is no file: the caller must not take it for the whole.
      reason = ErrorText(static_cast<int>(GetLastError()));
      return std::nullopt;
    }
    if (read == 0) break;
    contents.append(chunk, read);
  }
  return contents;
}

bool ReplaceFile(const std::string& path, std::string_view contents, std::string& reason) {
  const std::string temp = path + ".odbc2vok-new";
  {
    Handle file(CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
      reason = ErrorText(static_cast<int>(GetLastError()));
      return false;
    }
    DWORD written = 0;
    if (!WriteFile(file.get(), contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr) ||
        written != contents.size() || !FlushFileBuffers(file.get())) {
      reason = ErrorText(static_cast<int>(GetLastError()));
      DeleteFileA(temp.c_str());
      return false;
    }
  }
  if (MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  reason = ErrorText(static_cast<int>(GetLastError()));
  DeleteFileA(temp.c_str());
  return false;
}

std::string ProgramPath() {
  char buffer[MAX_PATH + 1] = {};
  DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  return std::string(buffer, n);
}

std::string WindowsDirectory() {
  char buffer[MAX_PATH + 1] = {};
  UINT n = GetWindowsDirectoryA(buffer, MAX_PATH);
  return std::string(buffer, n);
}

std::string FullPath(const std::string& path) {
  char buffer[MAX_PATH + 1] = {};
  DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
  return n == 0 || n > MAX_PATH ? path : std::string(buffer, n);
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The system's text for a Windows error code, without its closing line break
// and full stop, as the platform's error messages carry it.
std::string ErrorText(int error) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = n > 0 && text != nullptr ? std::string(text, n) : "Error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (static_cast<unsigned char>(message.back()) <= ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

}  // namespace odbc2vok::platform
