// Text comparison as the platform's locale comparison with the ignore-case
// flag treats this system's names: ASCII letters without regard to case,
// every other byte as it is.
#pragma once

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

}  // namespace odbc2vok
