/*
 * Asks for a user name and a password on the process's controlling terminal, so redirected
 * standard input and output do not matter. ShowLoginPrompt keeps one Terminal for both questions:
 * its constructor opens and switches the device, ReadLine passes each byte to a LineEditor and
 * shows what that returns, and its destructor restores the settings on every return path. The
 * caller's strings change only once both lines are complete.
 */
#include "platform/login_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/line_editor.h"

namespace odbc2vok::platform {

namespace {


// The terminal, switched to reading key by key without echo or signals for
// as long as the prompt is shown, and restored afterwards.
class Terminal {
 public:
  Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    if (::tcgetattr(fd_, &saved_) != 0) {
      ::close(fd_);
      // Makes Usable false and keeps the destructor from closing again or restoring settings that
      // were never saved.
      fd_ = -1;
      return;
    }
    termios raw = saved_;
    // With ISIG off, Ctrl-C arrives as a byte for the editor instead of raising SIGINT.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd_, TCSAFLUSH, &raw);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() {
    if (fd_ < 0) return;
    ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    ::close(fd_);
  }

  bool Usable() const { return fd_ >= 0; }

  void Show(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // Reads one line; false on end of input, Ctrl-C, Ctrl-D or Escape.
  bool ReadLine(std::string& line, bool echo) {
    LineEditor editor(echo);
    for (;;) {
      unsigned char c;
      ssize_t n = ::read(fd_, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      std::string shown;
      const LineEditor::Outcome outcome = editor.Take(c, shown);
      if (!shown.empty()) Show(shown);
      if (outcome == LineEditor::Outcome::kMore) continue;
      // Set for a cancelled line too, so the result decides whether it counts.
      line = editor.line();
      return outcome == LineEditor::Outcome::kDone;
    }
  }

 private:
  int fd_;
  termios saved_{};
};

}  // namespace

bool ShowLoginPrompt(const std::string& database, std::string& user_name, std::string& password) {
  Terminal terminal;
  if (!terminal.Usable()) return false;
  terminal.Show("Please enter your Login Information\r\nDatabase: " + database + "\r\n");
  terminal.Show("User Name [" + user_name + "]: ");
  std::string entered_user;
  if (!terminal.ReadLine(entered_user, true)) return false;
  terminal.Show("Password: ");
  std::string entered_password;
  if (!terminal.ReadLine(entered_password, false)) return false;
  // An empty answer keeps the name shown in brackets; an empty password is taken as entered.
  if (!entered_user.empty()) user_name = entered_user;
  password = entered_password;
  return true;
}

}  // namespace odbc2vok::platform
