/*
 * Turns a whole text into a signed 32-bit integer in one pass from left to right, leaving |number|
 * untouched when it refuses.
 */
#include "common/convert.h"

namespace odbc2vok {

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Above either base, so the single test against the base refuses foreign characters too.
  return 99;
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& number) {
  size_t pos = 0;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    pos += 1;
  } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] | 0x20) == 'x') {
    base = 16;
    pos += 2;
  }
  if (pos == text.size()) return false;
  int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    int digit = DigitValue(text[pos]);
    if (digit >= base) return false;
    magnitude = magnitude * base + digit;
    // Tested at each digit, so the 64-bit product cannot overflow; 2147483648 passes here since
    // its negative is valid.
    if (magnitude > (int64_t{1} << 31)) return false;
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  number = static_cast<int32_t>(value);
  return true;
}

}  // namespace odbc2vok
