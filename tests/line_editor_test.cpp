// The login prompt's line editing, key by key.
#include "platform/line_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace odbc2vok::platform {
namespace {

// What one run of keys leaves behind. The outcome starts as kMore, so an empty run counts as
// unfinished.
struct Typed {
  LineEditor::Outcome outcome = LineEditor::Outcome::kMore;
  std::string line, shown;
};

Typed Type(const std::string& keys, bool echo = true) {
  LineEditor editor(echo);
  Typed typed;
  for (char key : keys) {
    // Where char is signed, a byte such as 0xC3 would be negative, so the cast hands Take its
    // value from 0 to 255.
    typed.outcome = editor.Take(static_cast<unsigned char>(key), typed.shown);
    if (typed.outcome != LineEditor::Outcome::kMore) break;
  }
  typed.line = editor.line();
  return typed;
}

TEST(LineEditorTest, KeysAsTheTerminalTakesThem) {
  using O = LineEditor::Outcome;
  // The shown text is compared byte for byte: one erased character is "\b \b", and the two bytes
  // C3 BC still give just one erasure. Literals are split after "\x7f" because a hex escape runs
  // on through following hex digits, as the "a" of "a\r" would be.
  const struct {
    const char* what;
    std::string keys;
    O outcome;
    std::string line, shown;
  } cases[] = {
      {"a line", "bob\r", O::kDone, "bob", "bob\r\n"},
      {"line feed", "bob\n", O::kDone, "bob", "bob\r\n"},
      {"backspace and delete", "bobx\x7f" "y\b\r", O::kDone, "bob", "bobx\b \by\b \b\r\n"},
      {"backspace on nothing", "\b\x7f" "a\r", O::kDone, "a", "a\r\n"},
      {"a UTF-8 character taken back whole", "Z\xC3\xBC\x7f" "u\r", O::kDone, "Zu", "Z\xC3\xBC\b \bu\r\n"},
      {"control keys ignored", "a\tb\x01\r", O::kDone, "ab", "ab\r\n"},
      {"Escape cancels", "ab\x1b", O::kCancelled, "ab", "ab\r\n"},
      {"Ctrl-C cancels", "\x03", O::kCancelled, "", "\r\n"},
      {"Ctrl-D cancels", "x\x04", O::kCancelled, "x", "x\r\n"},
      {"no end yet", "abc", O::kMore, "abc", "abc"},
      {"31 bytes at most", std::string(40, 'k') + "\r", O::kDone, std::string(31, 'k'), std::string(31, 'k') + "\r\n"},
  };
  for (const auto& c : cases) {
    const Typed typed = Type(c.keys);
    EXPECT_EQ(typed.outcome, c.outcome) << c.what;
    EXPECT_EQ(typed.line, c.line) << c.what;
    EXPECT_EQ(typed.shown, c.shown) << c.what;
  }
  // With echo off the erasure is silent too, leaving the line end alone.
  EXPECT_EQ(Type("secret\x7f\r", false).shown, "\r\n") << "a password is never shown";
}

}  // namespace
}  // namespace odbc2vok::platform
