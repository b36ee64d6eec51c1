/*
 * Reads files whole and replaces them whole, and answers small questions about paths, the
 * environment and system errors. A replacement first follows a symbolic link to its target, then
 * fills a copy in the target's directory and renames it over the target, so a reader finds either
 * the old content or the new. Failures come back as return values, with the system's words in a
 * reason where the caller passes one. No state is kept between calls except what lies on disk.
 */
#include "platform/files.h"
#include "platform/posix/descriptor.h"
#include "platform/posix/replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace odbc2vok::platform {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A write may take only part of the bytes: of 10 with 4 taken, the loop goes round again with
    // the remaining 6.
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The file a write must replace: the target of a symbolic link, else the path.
std::string ResolveLinks(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, where stat would follow it. A path that does not exist yet is
  // returned as it is, so that it can be created.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  // A dangling link: write where it points.
  std::vector<char> target(PATH_MAX + 1, '\0');
  ssize_t n = ::readlink(path.c_str(), target.data(), PATH_MAX);
  if (n <= 0) return path;
  // readlink adds no terminating zero, so the length comes from its result.
  std::string link(target.data(), static_cast<size_t>(n));
  if (link.front() == '/') return link;
  auto slash = path.rfind('/');
  // A relative target counts from the link's own directory: "conf/a.ini" pointing to "b.ini" gives
  // "conf/b.ini".
  return slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::string reason;
  return ReadWholeFile(path, reason);
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::string& reason) {
  posix::Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    reason = ErrorText(errno);
    return std::nullopt;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    reason = ErrorText(errno);
    return std::nullopt;
  }
  // A directory can be opened for reading, so it is turned away here with a reason of its own.
  if (S_ISDIR(st.st_mode)) {
    reason = ErrorText(EISDIR);
    return std::nullopt;
  }
  std::string contents;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = ErrorText(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    contents.append(chunk, static_cast<size_t>(n));
  }
  return contents;
}

namespace {

// The new content is written to a copy beside the file, named after the file
// and the writing process (".NAME.PID.odbc2vok"), then renamed over it. A
// process killed before its rename leaves that copy; the next write of the
// same file removes the copies of processes that no longer run, so that they
// cannot pile up.
constexpr const char* kCopySuffix = ".odbc2vok";

void RemoveAbandonedCopies(const std::string& directory, const std::string& name) {
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return;
  const std::string prefix = "." + name + ".";
  const std::string suffix = kCopySuffix;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string candidate = entry->d_name;
    // The size test leaves at least one character between prefix and suffix, which keeps the
    // substr length below from wrapping round.
    if (candidate.size() <= prefix.size() + suffix.size() || candidate.rfind(prefix, 0) != 0 ||
        candidate.compare(candidate.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    const std::string digits = candidate.substr(prefix.size(), candidate.size() - prefix.size() - suffix.size());
    // Nine digits at most, 999999999, fit both long and a 32-bit pid_t, so stol cannot throw.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    // Signal 0 only asks whether the process exists. ESRCH alone means that it does not; EPERM,
    // for one, comes from a running process of another user, whose copy must stay.
    if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH) ::unlink((directory + candidate).c_str());
  }
  ::closedir(dir);
}

}  // namespace

std::string posix::ReplacementTarget(const std::string& path) { return ResolveLinks(path); }

// For "/etc/app.ini" and process 123 this gives "/etc/.app.ini.123.odbc2vok".
// RemoveAbandonedCopies parses this form, so the two must change together.
std::string posix::ReplacementCopy(const std::string& target) {
  const auto slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return directory + "." + base + "." + std::to_string(::getpid()) + kCopySuffix;
}

bool ReplaceFile(const std::string& path, std::string_view contents, std::string& reason) {
  const std::string target = posix::ReplacementTarget(path);
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    reason = ErrorText(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return false;
  }
  // A rename needs write permission on the directory only; without this test a read-only file
  // would be replaced.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    reason = ErrorText(errno);
    return false;
  }

  const auto slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  RemoveAbandonedCopies(directory, base);
  const std::string copy = posix::ReplacementCopy(target);
  ::unlink(copy.c_str());  // one this process abandoned itself; none, as a rule
  posix::Descriptor fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    reason = ErrorText(errno);
    return false;
  }

  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives a
    // new file mode 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  // The sync comes before the rename, so that the name does not pass to content that has yet to
  // reach the disk.
  bool ok = ::fchmod(fd.get(), mode) == 0 && WriteAll(fd.get(), contents) &&
            ::fsync(fd.get()) == 0;
  // Saved before Close, which may overwrite errno.
  int error = ok ? 0 : errno;
  // Close stands first so that it runs even after a failed write.
  ok = fd.Close() && ok;
  if (ok && ::rename(copy.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    // Still zero when the close or the rename was what failed; errno is then theirs.
    if (error == 0) error = errno;
    reason = ErrorText(error);
    ::unlink(copy.c_str());
  }
  return ok;
}

std::string ProgramPath() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
  if (n <= 0) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string WindowsDirectory() {
  std::string dir = Environment("WINDIR");
  if (dir.empty()) dir = Environment("HOME");
  return dir.empty() ? std::string(1, '.') : dir;
}

std::string FullPath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return path;
  std::string cwd = buffer.data();
  // In the root directory the working directory already ends in a slash, and a second one is not
  // added.
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd + path;
}

// An unset variable and an empty one look the same to the caller.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string ErrorText(int error) { return std::strerror(error); }

}  // namespace odbc2vok::platform
