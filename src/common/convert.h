// The platform's integer conversion: optional sign, then decimal digits, or
// hexadecimal digits after "$" or "0x"; the value must fit 32 bits signed.
#pragma once

#include <cstdint>
#include <string_view>

namespace odbc2vok {

bool TryStrToInt(std::string_view text, int32_t& number);

// The platform's integer-to-text conversion, digits only: writes the decimal
// digits of |value| backwards, ending just before |end|, and returns where
// they start. Two digits a step, since every exported number passes here.
inline char* WriteDigitsBackward(uint64_t value, char* end) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  while (value >= 100) {
    const unsigned pair = static_cast<unsigned>(value % 100) * 2;
    value /= 100;
    *--end = kPairs[pair + 1];
    *--end = kPairs[pair];
  }
  if (value >= 10) {
    const unsigned pair = static_cast<unsigned>(value) * 2;
    *--end = kPairs[pair + 1];
    *--end = kPairs[pair];
  } else {
    *--end = static_cast<char>('0' + value);
  }
  return end;
}

}  // namespace odbc2vok
