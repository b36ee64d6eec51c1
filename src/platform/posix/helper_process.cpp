#include "platform/helper_process.h"

#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace odbc2vok::platform {

Channel::Channel(Channel&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

Channel& Channel::operator=(Channel&& other) noexcept {
  if (this != &other) {
    Channel gone(std::move(*this));
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

Channel::~Channel() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool Channel::Send(const void* message, size_t size) {
  const char* at = static_cast<const char*>(message);
  while (size > 0) {
    // MSG_NOSIGNAL: a helper that has ended must not end this process with
    // SIGPIPE; the caller hears of it from the result.
    const ssize_t sent = ::send(descriptor_, at, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    at += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool Channel::Receive(void* message, size_t size) {
  char* at = static_cast<char*>(message);
  while (size > 0) {
    const ssize_t received = ::recv(descriptor_, at, size, 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return false;
    at += received;
    size -= static_cast<size_t>(received);
  }
  return true;
}

bool HelperProcess::Available() {
  cpu_set_t processors;
  CPU_ZERO(&processors);
  if (::sched_getaffinity(0, sizeof processors, &processors) != 0) return false;
  return CPU_COUNT(&processors) >= 2;
}

bool HelperProcess::Start(const std::function<void(Channel&)>& work) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  Channel mine(ends[0]);
  Channel theirs(ends[1]);
  const pid_t process = ::fork();
  if (process < 0) return false;
  if (process == 0) {
    // The helper: its work, then the end, without unwinding into the frames
    // it was copied with (they belong to the starter) or running exit
    // handlers (the drivers' among them).
    mine = Channel();
    try {
      work(theirs);
    } catch (...) {
      // Nothing may leave the helper: the starter sees the channel close.
    }
    ::_exit(0);
  }
  channel_ = std::move(mine);
  process_ = process;
  return true;
}

HelperProcess::~HelperProcess() {
  if (process_ < 0) return;
  channel_ = Channel();
  while (::waitpid(static_cast<pid_t>(process_), nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace odbc2vok::platform
