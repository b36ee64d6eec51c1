/*
 * Turns single keys into an edited line and the text to show for it; kMore asks for another key,
 * the other outcomes end the entry.
 */
#include "platform/line_editor.h"

namespace odbc2vok::platform {

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

LineEditor::Outcome LineEditor::Take(unsigned char key, std::string& shown) {
  if (key == '\r' || key == '\n') {
    shown += "\r\n";
    return Outcome::kDone;
  }
  if (key == 3 || key == 4 || key == 27) {  // Ctrl-C, Ctrl-D, Escape
    shown += "\r\n";
    return Outcome::kCancelled;
  }
  if (key == 127 || key == 8) {
    if (!line_.empty()) {
      // The whole last character, not the last byte of it.
      while (line_.size() > 1 && IsContinuation(line_.back())) line_.pop_back();
      // For the two bytes C3 A9 the loop above drops A9 and this drops C3. An empty line shows
      // nothing, so Backspace cannot erase what stands before it.
      line_.pop_back();
      if (echo_) shown += "\b \b";
    }
    return Outcome::kMore;
  }
  if (key < 32 || line_.size() >= kMaxEntry) return Outcome::kMore;
  line_.push_back(static_cast<char>(key));
  if (echo_) shown.push_back(static_cast<char>(key));
  return Outcome::kMore;
}

}  // namespace odbc2vok::platform
