// Bytes as hexadecimal pairs, so that a failed comparison of binary file
// contents shows where they differ.
#pragma once

#include <cstdio>
#include <string>

namespace testing_support {

inline std::string Hex(const std::string& bytes) {
  std::string text;
  char two[4];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02X ", c);
    text += two;
  }
  return text;
}

}  // namespace testing_support
