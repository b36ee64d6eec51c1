#include "common/vok_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "common/convert.h"
#include "common/exceptions.h"
#include "common/vok_format.h"

namespace odbc2vok::vok {

namespace {

constexpr size_t kDigitArray = 65;
constexpr double kFractionThreshold = 0.000001;
constexpr double kTwoTo63 = 9223372036854775808.0;

// The decimal digits of |number| into |out|; returns their count.
size_t WriteDecimal(uint64_t number, char* out) {
  char digits[20];
  const char* start = WriteDigitsBackward(number, digits + sizeof digits);
  const size_t count = static_cast<size_t>(digits + sizeof digits - start);
  std::memcpy(out, start, count);
  return count;
}

// A value's magnitude, split as the packed conversion splits it. REQUIRES:
// not NaN, and a magnitude below 2^63.
struct Magnitude {
  int64_t integer_part;
  double fraction;
};
Magnitude Split(double value) {
  const double magnitude = value >= 0 ? value : value * -1;
  const int64_t integer_part = static_cast<int64_t>(magnitude);
  return {integer_part, magnitude - static_cast<double>(integer_part)};
}

// Up to |decimals| decimal digits of |fraction| into digits[0, room), by
// repeated multiplication in double precision, without rounding; those the
// loop does not reach stay as they are.
void WriteFractionDigits(double fraction, int decimals, unsigned char* digits, size_t room) {
  for (int i = 0; fraction != 0 && fraction > kFractionThreshold && i < decimals; ++i) {
    fraction = fraction * 10;
    const int digit = static_cast<int>(fraction);
    if (static_cast<size_t>(i) < room) digits[i] = static_cast<unsigned char>(digit);
    fraction = fraction - digit;
  }
}

// Two digits to a byte into out[0, bytes), then the sign nibble added to the
// last byte: 0xF, or 0xD for a value below zero.
void PackDigits(const unsigned char* digits, size_t bytes, double value, unsigned char* out) {
  for (size_t k = 0; k < bytes; ++k) {
    out[k] = static_cast<unsigned char>(16 * digits[2 * k] + digits[2 * k + 1]);
  }
  out[bytes - 1] = static_cast<unsigned char>(out[bytes - 1] + (value < 0 ? 0x0D : 0x0F));
}

// |n| bytes from |from| to |out|, n at most 32, in a few stores that may
// overlap instead of a library call: the fields of numbers and dates, and
// most text fields, are that short, and every row has several.
inline void CopyShort(char* out, const char* from, size_t n) {
  if (n >= 16) {
    std::memcpy(out, from, 16);
    std::memcpy(out + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(out, from, 8);
    std::memcpy(out + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(out, from, 4);
    std::memcpy(out + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    out[0] = from[0];
    if (n > 1) out[1] = from[1];
    if (n > 2) out[2] = from[2];
  }
}
constexpr size_t kShort = 32;
constexpr char kBlanks[kShort + 1] = "                                ";

// |n| bytes of |from| left-aligned in a field of |width| blanks, both at
// most kShort, in place: blanks over the whole field, then the bytes over
// them. Nothing is read back that was just written in smaller pieces, which
// would hold the read up until those writes had gone to memory.
inline void PutShortField(const char* from, size_t n, size_t width, char* out) {
  CopyShort(out, kBlanks, width);
  CopyShort(out, from, n);
}

// How many decimal digits |value| has.
inline size_t DecimalDigits(uint64_t value) {
  size_t digits = 1;
  for (uint64_t bound = 10; digits < 20 && value >= bound; bound *= 10) ++digits;
  return digits;
}

// Two decimal digits in a byte, for every number below 100.
constexpr struct PackedPairs {
  unsigned char bytes[100];
  constexpr PackedPairs() : bytes() {
    for (int i = 0; i < 100; ++i) bytes[i] = static_cast<unsigned char>((i / 10) << 4 | (i % 10));
  }
} kPackedPairs;

// Blanks off both ends.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

// --- descriptor entries -----------------------------------------------------------

bool ParseCount(std::string_view text, size_t& number) {
  if (text.empty() || text.size() > 9) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<size_t>(c - '0');
  }
  return true;
}

std::string FormatEntry(const DescriptorEntry& entry) {
  switch (entry.kind) {
    case EntryKind::kText: return "C " + std::to_string(entry.size);
    case EntryKind::kNumber: return "N " + std::to_string(entry.size);
    case EntryKind::kPackedDecimal: return "PD " + std::to_string(entry.size) + "." + std::to_string(entry.decimals);
    case EntryKind::kPosition: return "POS " + std::to_string(entry.size);
  }
  return std::string();
}

bool ParseEntry(std::string_view text, DescriptorEntry& entry) {
  const size_t blank = text.find(' ');
  const std::string_view letter = text.substr(0, blank);
  const std::string_view size = blank == std::string_view::npos ? std::string_view() : Trimmed(text.substr(blank + 1));
  entry = DescriptorEntry{};
  if (letter == "POS") {
    entry.kind = EntryKind::kPosition;
    return ParseCount(size, entry.size) && entry.size >= 1;
  }
  if (letter == "C" || letter == "N") {
    entry.kind = letter == "C" ? EntryKind::kText : EntryKind::kNumber;
    return ParseCount(size, entry.size);
  }
  if (letter != "PD") return false;
  const size_t dot = size.find('.');
  size_t decimals = 0;
  if (dot == std::string_view::npos || !ParseCount(size.substr(0, dot), entry.size) ||
      !ParseCount(size.substr(dot + 1), decimals) || entry.size == 0 || decimals > 2 * entry.size - 1) {
    return false;
  }
  entry.kind = EntryKind::kPackedDecimal;
  entry.decimals = static_cast<int>(decimals);
  return true;
}

// --- text ------------------------------------------------------------------

void EncodeCharacters(std::string_view value, size_t width, char* out) {
  size_t n = value.size() < width ? value.size() : width;
  if (width <= kShort) {
    PutShortField(value.data(), n, width, out);
    return;
  }
  if (n > 0) std::memcpy(out, value.data(), n);
  std::memset(out + n, ' ', width - n);
}

std::string_view DecodeCharacters(std::string_view field) {
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

// --- numbers -----------------------------------------------------------------

bool EncodeDecimal(uint64_t magnitude, bool negative, size_t width, char* out) {
  // The digits go straight into the field, behind the sign, over its blanks.
  const size_t length = DecimalDigits(magnitude) + (negative ? 1 : 0);
  if (length > width) return false;
  if (width <= kShort) {
    CopyShort(out, kBlanks, width);
  } else {
    std::memset(out, ' ', width);
  }
  WriteDigitsBackward(magnitude, out + length);
  if (negative) out[0] = '-';
  return true;
}

std::string_view DecodeDecimal(std::string_view field) { return Trimmed(field); }

// --- day numbers ---------------------------------------------------------------

bool EncodeDays(int64_t date, char* out) {
  const int64_t days = date - kDayNumberShift;
  if (days < kFirstDayNumber || days > kLastDayNumber) return false;
  const uint64_t magnitude = days < 0 ? 0 - static_cast<uint64_t>(days) : static_cast<uint64_t>(days);
  // Blanks first, of the field's fixed width, then the digits over them.
  std::memset(out, ' ', kDaysWidth);
  char* at = WriteDigitsBackward(magnitude, out + kDaysWidth);
  if (days < 0) *--at = '-';
  return true;
}

bool DecodeDays(std::string_view field, int64_t& day_number) {
  std::string_view text = Trimmed(field);
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  size_t magnitude = 0;
  if (!ParseCount(text, magnitude)) return false;
  day_number = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// --- packed decimals -------------------------------------------------------------

void FloatToPackedDecimal(double value, int total_digits, int decimals,
                          unsigned char (&result)[kPackedDecimalArea]) {
  unsigned char digits[kDigitArray] = {};
  std::memset(result, 0, sizeof result);

  if (std::isnan(value) || std::fabs(value) >= kTwoTo63) throw InvalidOperation();
  const Magnitude magnitude = Split(value);

  // The digit string is the integer part in decimal, then exactly |decimals|
  // decimals, filled on the left with zeros to |total_digits|; it goes into
  // the digit array from its first entry on.
  char integer_digits[20];
  const size_t integer_count = WriteDecimal(static_cast<uint64_t>(magnitude.integer_part), integer_digits);
  const size_t length = integer_count + static_cast<size_t>(decimals);
  size_t at = length < static_cast<size_t>(total_digits) ? total_digits - length : 0;
  for (size_t i = 0; i < integer_count && at < kDigitArray; ++i) {
    digits[at++] = static_cast<unsigned char>(integer_digits[i] - '0');
  }
  // The decimals follow; those that fall past the digit array are dropped.
  at = std::min(at, kDigitArray);
  WriteFractionDigits(magnitude.fraction, decimals, digits + at, kDigitArray - at);
  PackDigits(digits, static_cast<size_t>(total_digits + 1) / 2, value, result);
}

void EncodePackedField(double value, char* out) {
  // Ten integer digits, zero-filled on the left, in the first five bytes,
  // two at a time; then the five decimals, a 0 nibble and the sign.
  constexpr size_t kIntegerBytes = (kPackedDigits - kPackedDecimals) / 2;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
  const Magnitude magnitude = Split(value);
  uint64_t rest = static_cast<uint64_t>(magnitude.integer_part);
  std::memset(bytes, 0, kIntegerBytes);
  for (size_t k = kIntegerBytes; k > 0 && rest != 0; rest /= 100) bytes[--k] = kPackedPairs.bytes[rest % 100];
  unsigned char decimals[kPackedDecimals] = {};
  WriteFractionDigits(magnitude.fraction, kPackedDecimals, decimals, kPackedDecimals);
  bytes[5] = static_cast<unsigned char>(decimals[0] << 4 | decimals[1]);
  bytes[6] = static_cast<unsigned char>(decimals[2] << 4 | decimals[3]);
  bytes[7] = static_cast<unsigned char>((decimals[4] << 4) + (value < 0 ? 0x0D : 0x0F));
}

bool FitsPackedDecimal(double value) {
  double magnitude = std::fabs(value);
  return magnitude < 10000000000.0;
}

bool EncodeRoundedPackedField(double value, bool single, char* out) {
  // The shortest text that reads back as |value|, as d.ddde±x: its digits
  // are the decimal number the value was meant to be. A float widened to a
  // double is read back as the float it was.
  char text[64];
  const double magnitude = std::fabs(value);
  const bool as_float = single && static_cast<double>(static_cast<float>(magnitude)) == magnitude;
  const std::to_chars_result printed =
      as_float ? std::to_chars(text, text + sizeof text, static_cast<float>(magnitude), std::chars_format::scientific)
               : std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  std::string_view scientific(text, static_cast<size_t>(printed.ptr - text));
  const size_t e = scientific.find('e');
  int exponent = 0;
  std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.data() + scientific.size(),
                  exponent);
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (c != '.') digits += c;
  }

  // Ten integer digits, five decimals and the one after them that decides
  // the rounding: digit k of |digits| stands at 10^(exponent - k).
  constexpr int kIntegerDigits = kPackedDigits - kPackedDecimals;
  unsigned char field[kIntegerDigits + kPackedDecimals + 1] = {};
  for (size_t k = 0; k < digits.size(); ++k) {
    const int at = kIntegerDigits - 1 - (exponent - static_cast<int>(k));  // position in |field|
    if (at < 0) return false;  // an integer digit past the tenth
    if (at < static_cast<int>(sizeof field)) field[at] = static_cast<unsigned char>(digits[k] - '0');
  }
  // Half away from zero: the digits are the magnitude, and the sixth decimal
  // of 5 or more carries into the fifth; digits past the sixth only make the
  // value further past the half.
  bool carry = field[sizeof field - 1] >= 5;
  for (int at = kIntegerDigits + kPackedDecimals - 1; carry && at >= 0; --at) {
    carry = ++field[at] == 10;
    if (carry) field[at] = 0;
  }
  if (carry) return false;  // 9999999999.999995 and up: an eleventh digit

  unsigned char digits_out[2 * kPackedDecimalWidth] = {};
  std::memcpy(digits_out, field, kIntegerDigits + kPackedDecimals);
  // A value that rounds to zero is written as zero, without its sign.
  const bool zero = std::all_of(digits_out, digits_out + kIntegerDigits + kPackedDecimals,
                                [](unsigned char digit) { return digit == 0; });
  PackDigits(digits_out, kPackedDecimalWidth, zero ? 0.0 : value, reinterpret_cast<unsigned char*>(out));
  return true;
}

std::string DecodePacked(std::string_view field, int decimals) {
  std::string digits;
  for (unsigned char byte : field) {
    digits += static_cast<char>('0' + (byte >> 4));
    digits += static_cast<char>('0' + (byte & 0x0F));
  }
  if (digits.empty()) return std::string();
  const char sign = digits.back();
  digits.pop_back();
  const size_t fraction_digits = std::min(digits.size(), static_cast<size_t>(std::max(decimals, 0)));
  std::string integer = digits.substr(0, digits.size() - fraction_digits);
  const std::string fraction = digits.substr(integer.size());
  const size_t first = integer.find_first_not_of('0');
  integer = first == std::string::npos ? "0" : integer.substr(first);
  std::string text = (sign == '0' + 0x0D ? "-" : "") + integer;
  if (!fraction.empty()) text += "." + fraction;
  return text;
}

}  // namespace odbc2vok::vok
