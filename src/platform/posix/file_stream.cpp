#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/exceptions.h"
#include "platform/files.h"

namespace odbc2vok::platform {

FileStream::FileStream(const std::string& path) {
  // Emptied only once it is held: a job that finds the file in another's
  // hands must leave that job's bytes alone. (A device such as /dev/full has
  // nothing to empty, as with O_TRUNC.) A file that is empty already is not
  // truncated: on ext4 a truncation to nothing has the close start writing
  // the whole new file out, and the setup file's sync then waits for all of
  // it to reach the disk.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  int error = errno;
  bool held = false;
  struct stat st;
  if (fd >= 0 && (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 ||
                  (S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(fd, 0) != 0))) {
    error = errno;
    held = error == EWOULDBLOCK;
    ::close(fd);
    fd = -1;
  }
  handle_ = fd;
  if (handle_ < 0) {
    // The system's words for a lock held elsewhere ("Resource temporarily
    // unavailable") tell nobody that another job is at work on the file.
    throw FileCreateError("Cannot create file \"" + platform::FullPath(path) + "\". " +
                          (held ? std::string("Another job is writing this file; wait for it to end or "
                                              "give this job another VokFile")
                                : ErrorText(error)));
  }
}

FileStream::~FileStream() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));  // a path that is already failing; Close reports
}

size_t FileStream::Write(const void* buffer, size_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(static_cast<int>(handle_), bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      last_error_ = ErrorText(n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

int64_t FileStream::Seek(int64_t offset) {
  off_t position = ::lseek(static_cast<int>(handle_), offset, SEEK_SET);
  if (position < 0) last_error_ = ErrorText(errno);
  return position;
}

bool FileStream::Close(std::string& error) {
  int fd = handle_;
  handle_ = -1;
  if (::close(fd) == 0) return true;
  error = ErrorText(errno);
  return false;
}

}  // namespace odbc2vok::platform
