// File-system stand-ins: existence, whole-file reads and atomic replacement,
// the program's own path and the directory that takes files named without one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace odbc2vok::platform {

// True when |path| names an existing regular file (a directory does not count).
bool FileExists(const std::string& path);

// True when anything (file, directory, device) exists at |path|.
bool PathExists(const std::string& path);

// The bytes of the file, or nothing when it is missing, unreadable or a directory.
std::optional<std::string> ReadWholeFile(const std::string& path);
// The same, and when there are none, |reason| says why in the operating
// system's words ("No such file or directory").
std::optional<std::string> ReadWholeFile(const std::string& path, std::string& reason);

// The size of the file in bytes, or -1 when it cannot be learnt.
int64_t FileSize(const std::string& path);

// Replaces the file's contents so that a reader sees either the old or the new
// bytes, never a mixture: a temporary file beside it is written, flushed and
// renamed over it (over the target of a symbolic link; permissions kept).
// Returns false, leaving the file as it was, when the file or its directory
// cannot be written; |reason| then says why in the operating system's words.
bool ReplaceFile(const std::string& path, std::string_view contents, std::string& reason);
inline bool ReplaceFile(const std::string& path, std::string_view contents) {
  std::string reason;
  return ReplaceFile(path, contents, reason);
}

// The full path of the running program.
std::string ProgramPath();

// The directory that receives a profile file named without a directory: the
// Windows directory ($WINDIR when set and not empty, else $HOME, on POSIX).
std::string WindowsDirectory();

// |path| made absolute against the current directory, without touching the disk.
std::string FullPath(const std::string& path);

// The value of an environment variable, empty when unset.
std::string Environment(const char* name);

// The operating system's text for an error number.
std::string ErrorText(int error);

// The path separator of this platform and the characters that end a
// directory part of a path.
#ifdef _WIN32
inline constexpr char kPathDelimiter = '\\';
inline constexpr std::string_view kDirectoryDelimiters = "\\/:";
#else
inline constexpr char kPathDelimiter = '/';
inline constexpr std::string_view kDirectoryDelimiters = "/";
#endif

// True when |path| is taken from the current directory (and its drive, on
// Windows): no leading delimiter and, on Windows, no drive letter.
inline bool IsRelativePath(std::string_view path) {
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == ':') return false;
  return path.empty() || (path[0] != '\\' && path[0] != '/');
#else
  return path.empty() || path[0] != '/';
#endif
}

}  // namespace odbc2vok::platform
