// The login prompt's line editing, key by key and without a terminal, so that
// it can be tested and fuzzed alone: Enter ends the line, Ctrl-C, Ctrl-D and
// Escape cancel it, Backspace and Delete take back the last character (all of
// its bytes when it is a UTF-8 one), other control keys are ignored, and the
// line holds at most kMaxEntry bytes.
#pragma once

#include <cstddef>
#include <string>

namespace odbc2vok::platform {

class LineEditor {
 public:
  static constexpr size_t kMaxEntry = 31;
  enum class Outcome { kMore, kDone, kCancelled };

  // |echo|: whether typed characters are shown (not for a password).
  explicit LineEditor(bool echo) : echo_(echo) {}

  // Takes one key and appends to |shown| what the terminal shows for it.
  Outcome Take(unsigned char key, std::string& shown);

  const std::string& line() const { return line_; }

 private:
  bool echo_;
  std::string line_;
};

}  // namespace odbc2vok::platform
