// Text comparison as the platform's locale comparison with the ignore-case
// flag treats this system's names: ASCII letters without regard to case,
// every other byte as it is; and text made to fit one line.
#pragma once

#include <string>
#include <string_view>

namespace odbc2vok {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

inline bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// |text| with every control character (CR, LF, tab, the other bytes below
// 32, and DEL) as a blank: a value that stays on its one line of a setup
// file or a terminal. Every code page the job reads holds these bytes as
// characters of their own, never inside another character.
inline std::string OneLine(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = ' ';
  }
  return text;
}

}  // namespace odbc2vok
