#include "platform/terminal.h"

#include <unistd.h>

namespace odbc2vok::platform {

bool ErrorStreamIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void WriteToErrorStream(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0) return;  // a terminal that refuses loses the line, nothing more
    text.remove_prefix(static_cast<size_t>(written));
  }
}

// Every terminal a Unix user meets understands "erase to the end of the line".
std::string_view LineClearing() { return "\r\x1b[K"; }

}  // namespace odbc2vok::platform
