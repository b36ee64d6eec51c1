#include "common/vok_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/vok_format.h"

namespace odbc2vok::vok {
namespace {

std::string Hex(const unsigned char* bytes, size_t n) {
  std::string text;
  char two[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, i ? " %02X" : "%02X", bytes[i]);
    text += two;
  }
  return text;
}

std::string Packed(double value) {
  unsigned char area[kPackedDecimalArea];
  FloatToPackedDecimal(value, kPackedDigits, kPackedDecimals, area);
  return Hex(area, kPackedDecimalWidth);
}

TEST(VokFieldsTest, PackedDecimalToTheByte) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "00 00 00 00 01 50 00 0F"},
      {-1.5, "00 00 00 00 01 50 00 0D"},
      {0.29, "00 00 00 00 00 29 00 0F"},
      {0.7, "00 00 00 00 00 70 00 0F"},
      {8.2, "00 00 00 00 08 19 99 9F"},
      {19.99, "00 00 00 00 19 98 99 9F"},
      {1234.5678, "00 00 00 12 34 56 78 0F"},
      {12.345678, "00 00 00 00 12 34 56 7F"},
      {9999999999.99999, "99 99 99 99 99 99 99 9F"},
      {0.0, "00 00 00 00 00 00 00 0F"},
      {-0.0, "00 00 00 00 00 00 00 0F"},
      {-0.000001, "00 00 00 00 00 00 00 0D"},
      {0.000009, "00 00 00 00 00 00 00 0F"},
      {42, "00 00 00 00 42 00 00 0F"},
      {-2147483648.0, "21 47 48 36 48 00 00 0D"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(Packed(value), expected) << value;
  }
}

TEST(VokFieldsTest, PackedDecimalClearsTheWholeResultArea) {
  unsigned char area[kPackedDecimalArea];
  std::memset(area, 0xAA, sizeof area);
  FloatToPackedDecimal(1.5, kPackedDigits, kPackedDecimals, area);
  for (size_t i = kPackedDecimalWidth; i < kPackedDecimalArea; ++i) EXPECT_EQ(area[i], 0) << i;
}

TEST(VokFieldsTest, PackedDecimalRefusesValuesWithoutAnIntegerPart) {
  unsigned char area[kPackedDecimalArea];
  const double refused[] = {std::nan(""), 9223372036854775808.0, -1e300,
                            std::numeric_limits<double>::infinity()};
  for (double value : refused) {
    try {
      FloatToPackedDecimal(value, kPackedDigits, kPackedDecimals, area);
      ADD_FAILURE() << value;
    } catch (const InvalidOperation& e) {
      EXPECT_STREQ(e.what(), "Invalid floating point operation");
    }
  }
}

// The export's own field encoder must give the general conversion's bytes for
// every value that fits, including those whose decimals come out uneven.
TEST(VokFieldsTest, PackedFieldMatchesTheGeneralConversion) {
  std::vector<double> values = {0.0, -0.0, 1.5, -1.5, 0.29, 8.2, 19.99, 12.345678, 0.000001, -0.000001,
                                0.0000011, 0.000000995, 7.000000995, 9999999999.99999, -9999999999.99999, 0.99999999999999989};
  uint64_t state = 88172645463325252u;  // xorshift: the same values on every run
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    const double scale = std::pow(10.0, static_cast<int>(state % 17) - 6);      // 1e-6 .. 1e10
    const double value = (state & 1 ? -1 : 1) * unit * scale;
    if (FitsPackedDecimal(value)) values.push_back(value);
  }
  for (double value : values) {
    unsigned char area[kPackedDecimalArea];
    FloatToPackedDecimal(value, kPackedDigits, kPackedDecimals, area);
    unsigned char field[kPackedDecimalWidth];
    EncodePackedField(value, reinterpret_cast<char*>(field));
    ASSERT_EQ(Hex(field, sizeof field), Hex(area, kPackedDecimalWidth)) << std::setprecision(17) << value;
  }
}

TEST(VokFieldsTest, OnlyTenIntegerDigitsFit) {
  EXPECT_TRUE(FitsPackedDecimal(9999999999.99999));
  EXPECT_TRUE(FitsPackedDecimal(-9999999999.0));
  EXPECT_FALSE(FitsPackedDecimal(10000000000.0));
  EXPECT_FALSE(FitsPackedDecimal(-1e15));
}

TEST(VokFieldsTest, DayNumbers) {
  // Days since 30 December 1899, as the date of a value gives them.
  auto days = [](int year, int month, int day) { return vok::DaysFromCivil(year, month, day) - vok::kDateTimeDayZero; };
  const std::pair<int64_t, const char*> cases[] = {
      {39646, " 39645"},                // 17 July 2008
      {0, "    -1"},                    // NULL (30 December 1899, which the export refuses)
      {1, "     0"},                    // 31 December 1899
      {-1, "    -2"},                   // 29 December 1899
      {2, "     1"},                    // 1 January 1900
      {days(2000, 1, 1), " 36525"},
      {days(1850, 6, 15), "-18096"},    // before 1899 as after: the date's own day
      {days(4637, 11, 26), "999999"},   // the last day six characters hold
      {days(1626, 3, 18), "-99999"},    // the first
  };
  for (const auto& [value, expected] : cases) {
    char out[kDaysWidth];
    ASSERT_TRUE(EncodeDays(value, out)) << value;
    EXPECT_EQ(std::string(out, kDaysWidth), expected) << value;
  }
  // Cut to six characters, each of these would be another day.
  const int64_t outside[] = {days(4637, 11, 27), days(1626, 3, 17), days(9999, 12, 31), INT64_MAX, INT64_MIN + 1};
  for (int64_t value : outside) {
    char out[kDaysWidth] = {'x', 'x', 'x', 'x', 'x', 'x'};
    EXPECT_FALSE(EncodeDays(value, out)) << value;
    EXPECT_EQ(std::string(out, kDaysWidth), "xxxxxx") << value;
  }
}

// With rounding asked for, a packed decimal holds the decimal the double
// stands for, rounded half away from zero at its fifth decimal.
TEST(VokFieldsTest, RoundedPackedDecimals) {
  const std::pair<double, const char*> cases[] = {
      {19.99, "00 00 00 00 19 99 00 0F"},       // cut, 19.98999
      {-19.99, "00 00 00 00 19 99 00 0D"},
      {1234.56, "00 00 00 12 34 56 00 0F"},
      {0.7, "00 00 00 00 00 70 00 0F"},
      {4.35, "00 00 00 00 04 35 00 0F"},
      {2.675, "00 00 00 00 02 67 50 0F"},       // 2.67499999... as a double
      {1.000005, "00 00 00 00 01 00 00 1F"},    // half, away from zero
      {-1.000005, "00 00 00 00 01 00 00 1D"},
      {1.0000049, "00 00 00 00 01 00 00 0F"},
      {0.000004, "00 00 00 00 00 00 00 0F"},    // rounds to zero, without a sign
      {-0.000004, "00 00 00 00 00 00 00 0F"},
      {0.0, "00 00 00 00 00 00 00 0F"},
      {1e-300, "00 00 00 00 00 00 00 0F"},
      {9999999999.99999, "99 99 99 99 99 99 99 9F"},
      {9999999999.999994, "99 99 99 99 99 99 99 9F"},
      {123456789.5, "01 23 45 67 89 50 00 0F"},
      {1e9, "10 00 00 00 00 00 00 0F"},
      {0.999995, "00 00 00 00 01 00 00 0F"},    // the half, though a double holds 0.99999499...
      {0.9999951, "00 00 00 00 01 00 00 0F"},   // carried into the integer digits
      {99.9999951, "00 00 00 01 00 00 00 0F"},
      {1.0000041, "00 00 00 00 01 00 00 0F"},   // below the half, digits after it or not
  };
  for (const auto& [value, expected] : cases) {
    char out[kPackedDecimalWidth];
    ASSERT_TRUE(EncodeRoundedPackedField(value, false, out)) << value;
    EXPECT_EQ(Hex(reinterpret_cast<unsigned char*>(out), kPackedDecimalWidth), expected) << value;
  }
  // Rounded up to an eleventh integer digit, the value would be another.
  for (double value : {9999999999.999996, -9999999999.999996, 1e10, 1e15}) {
    char out[kPackedDecimalWidth] = {};
    EXPECT_FALSE(EncodeRoundedPackedField(value, false, out)) << value;
  }
  // A single-precision column's value, widened to a double, is read back as
  // the float it was; a double that no float holds stays a double.
  const std::tuple<double, bool, const char*> single_cases[] = {
      {static_cast<double>(1234.56f), true, "00 00 00 12 34 56 00 0F"},
      {static_cast<double>(1234.56f), false, "00 00 00 12 34 56 00 6F"},  // 1234.56005859375
      {static_cast<double>(98765.43f), true, "00 00 09 87 65 43 00 0F"},
      {static_cast<double>(0.7f), true, "00 00 00 00 00 70 00 0F"},
      {19.99, true, "00 00 00 00 19 99 00 0F"},
  };
  for (const auto& [value, single, expected] : single_cases) {
    char out[kPackedDecimalWidth];
    ASSERT_TRUE(EncodeRoundedPackedField(value, single, out)) << value;
    EXPECT_EQ(Hex(reinterpret_cast<unsigned char*>(out), kPackedDecimalWidth), expected) << value << " " << single;
  }
  // Without rounding, the bytes stay those of the binary value.
  EXPECT_EQ(Packed(19.99), "00 00 00 00 19 98 99 9F");
}

TEST(VokFieldsTest, CharactersAreFilledOrCut) {
  const std::tuple<const char*, size_t, const char*> cases[] = {
      {"ABC", 10, "ABC       "},
      {"ABCDEFGHIJKL", 10, "ABCDEFGHIJ"},
      {"", 6, "      "},
      {"-32768", 6, "-32768"},
      {"42", 11, "42         "},
      {"x", 0, ""},
  };
  for (const auto& [value, width, expected] : cases) {
    std::string out(width, '\0');
    EncodeCharacters(value, width, out.data());
    EXPECT_EQ(out, expected) << value;
  }
}


// What the export writes, vokcat reads back as it was meant: every field
// encoding against its decoding.
TEST(VokFieldsTest, EveryFieldReadsBackAsWritten) {
  for (std::string_view text : {"", "a", "abc", " lead", "x  y"}) {
    char field[8];
    EncodeCharacters(text, sizeof field, field);
    EXPECT_EQ(DecodeCharacters(std::string_view(field, sizeof field)), text);
  }
  const std::pair<uint64_t, bool> numbers[] = {{0, false}, {7, true}, {2147483648u, true}, {UINT64_MAX, false}};
  for (const auto& [magnitude, negative] : numbers) {
    char field[20];
    ASSERT_TRUE(EncodeDecimal(magnitude, negative, sizeof field, field));
    EXPECT_EQ(std::string(DecodeDecimal(std::string_view(field, sizeof field))),
              (negative ? "-" : "") + std::to_string(magnitude));
  }
  for (int64_t days : {int64_t{0}, int64_t{1}, int64_t{-18095}, int64_t{39646}, kLastDayNumber + 1,
                       kFirstDayNumber + 1}) {
    char field[kDaysWidth];
    ASSERT_TRUE(EncodeDays(days, field));
    int64_t day_number = 0;
    ASSERT_TRUE(DecodeDays(std::string_view(field, kDaysWidth), day_number));
    EXPECT_EQ(day_number, days - kDayNumberShift);
  }
  const std::pair<double, const char*> packed[] = {
      {0, "0.00000"}, {19.5, "19.50000"}, {-12.25, "-12.25000"}, {9999999999.99999, "9999999999.99999"},
      {-0.00001, "-0.00001"}};
  for (const auto& [value, text] : packed) {
    char field[kPackedDecimalWidth];
    EncodePackedField(value, field);
    EXPECT_EQ(DecodePacked(std::string_view(field, kPackedDecimalWidth), kPackedDecimals), text) << value;
    char rounded[kPackedDecimalWidth];
    ASSERT_TRUE(EncodeRoundedPackedField(value, false, rounded));
  }
  int64_t day_number = 0;
  EXPECT_FALSE(DecodeDays("  x   ", day_number));
  EXPECT_FALSE(DecodeDays("      ", day_number));
}

// The descriptor entries the layout keys are made of, written and read by
// the same table.
TEST(VokFieldsTest, DescriptorEntriesReadBackAsWritten) {
  const std::pair<DescriptorEntry, const char*> entries[] = {
      {{EntryKind::kText, 10, 0}, "C 10"},
      {{EntryKind::kNumber, 11, 0}, "N 11"},
      {{EntryKind::kPackedDecimal, 8, 5}, "PD 8.5"},
      {{EntryKind::kPosition, 41, 0}, "POS 41"},
  };
  for (const auto& [entry, text] : entries) {
    EXPECT_EQ(FormatEntry(entry), text);
    DescriptorEntry parsed;
    ASSERT_TRUE(ParseEntry(text, parsed)) << text;
    EXPECT_EQ(FormatEntry(parsed), text);
  }
  for (const char* bad : {"X 10", "C", "C ten", "PD 8", "PD 2.4", "PD 0.0", "POS 0", "N 1234567890"}) {
    DescriptorEntry parsed;
    EXPECT_FALSE(ParseEntry(bad, parsed)) << bad;
  }
}

}  // namespace
}  // namespace odbc2vok::vok
