#include "export/field_encoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/vok_format.h"
#include "source/driver_text.h"
#include "source/query.h"

namespace odbc2vok::exporter {
namespace {

using source::FieldType;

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

TEST(FieldEncodersTest, PackedDecimalToTheByte) {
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

TEST(FieldEncodersTest, PackedDecimalClearsTheWholeResultArea) {
  unsigned char area[kPackedDecimalArea];
  std::memset(area, 0xAA, sizeof area);
  FloatToPackedDecimal(1.5, kPackedDigits, kPackedDecimals, area);
  for (size_t i = kPackedDecimalWidth; i < kPackedDecimalArea; ++i) EXPECT_EQ(area[i], 0) << i;
}

TEST(FieldEncodersTest, PackedDecimalRefusesValuesWithoutAnIntegerPart) {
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
TEST(FieldEncodersTest, PackedFieldMatchesTheGeneralConversion) {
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

TEST(FieldEncodersTest, OnlyTenIntegerDigitsFit) {
  EXPECT_TRUE(FitsPackedDecimal(9999999999.99999));
  EXPECT_TRUE(FitsPackedDecimal(-9999999999.0));
  EXPECT_FALSE(FitsPackedDecimal(10000000000.0));
  EXPECT_FALSE(FitsPackedDecimal(-1e15));
}

TEST(FieldEncodersTest, DayNumbers) {
  // Days since 30 December 1899, as the date of a value gives them.
  auto days = [](int year, int month, int day) { return vok::DaysFromCivil(year, month, day) - vok::kDateTimeDayZero; };
  const std::pair<int64_t, const char*> cases[] = {
      {39646, " 39645"},                // 17 July 2008
      {0, "    -1"},                    // NULL, or 30 December 1899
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

// Integers of every width and sign the drivers deliver: written whole or
// refused, never cut to another number.
TEST(FieldEncodersTest, IntegersFitTheirFieldOrAreRefused) {
  struct Case {
    source::IntegerValue value;
    size_t width;
    const char* expected;  // null: refused
  };
  const Case cases[] = {
      {{0, false}, 6, "0     "},
      {{32768, true}, 6, "-32768"},
      {{65535, false}, 6, "65535 "},
      {{100000, true}, 6, nullptr},
      {{4294967295u, false}, 11, "4294967295 "},
      {{5000000000u, true}, 11, "-5000000000"},
      {{123456789012u, false}, 11, nullptr},
      {{UINT64_MAX, false}, 20, "18446744073709551615"},
      {{uint64_t{1} << 63, true}, 20, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    char out[24];
    std::memset(out, 'x', sizeof out);
    const bool fits = EncodeInteger(c.value, c.width, out);
    EXPECT_EQ(fits, c.expected != nullptr) << IntegerText(c.value);
    EXPECT_EQ(std::string(out, c.width), c.expected ? c.expected : std::string(c.width, 'x')) << IntegerText(c.value);
  }
  EXPECT_EQ(IntegerText({9223372036854775808u, true}), "-9223372036854775808");
}

// A date counts by its own parts, whatever its time of day; one that no
// calendar has is refused rather than counted as some other day.
TEST(FieldEncodersTest, CalendarDaysOfADatesParts) {
  struct Case {
    source::DateTimeValue date;
    int64_t days;  // -1000000: refused
  };
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0},
      {{1899, 12, 29, 18, 0, 0, 0}, -1},
      {{1850, 6, 15, 12, 0, 0, 0}, -18095},
      {{2008, 7, 17, 23, 59, 59, 999999999}, 39646},
      {{2024, 2, 29, 0, 0, 0, 0}, 45351},
      {{2000, 2, 29, 0, 0, 0, 0}, 36585},
      {{2023, 2, 29, 0, 0, 0, 0}, -1000000},
      {{1900, 2, 29, 0, 0, 0, 0}, -1000000},
      {{2024, 4, 31, 0, 0, 0, 0}, -1000000},
      {{2024, 3, 0, 10, 0, 0, 0}, -1000000},
      {{2024, 13, 1, 0, 0, 0, 0}, -1000000},
      {{0, 0, 0, 0, 0, 0, 0}, -1000000},
  };
  for (const Case& c : cases) {
    int64_t days = -1000000;
    const bool calendar = CalendarDays(c.date, days);
    EXPECT_EQ(calendar, c.days != -1000000) << DateText(c.date, false);
    if (calendar) {
      EXPECT_EQ(days, c.days) << DateText(c.date, false);
    }
  }
  EXPECT_EQ(DateText({2024, 3, 0, 10, 0, 0, 0}, false), "2024-03-00 10:00:00");
  EXPECT_EQ(DateText({1900, 1, 0, 0, 0, 0, 0}, true), "1900-01-00");
}

// With rounding asked for, a packed decimal holds the decimal the double
// stands for, rounded half away from zero at its fifth decimal.
TEST(FieldEncodersTest, RoundedPackedDecimals) {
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

// Text tells whether it reached its field whole: blanks past the field are
// what the field is filled with anyway, anything else past it is cut.
TEST(FieldEncodersTest, TextSaysWhenItWasCut) {
  const struct {
    const char* driver_text;  // in the driver's encoding, UTF-8 here
    int code_page;
    size_t width;
    bool whole;
  } cases[] = {
      {"abc", 1252, 5, true},
      {"abcde", 1252, 5, true},
      {"abcdef", 1252, 5, false},
      {"abcde   ", 1252, 5, true},
      {"abcde  x", 1252, 5, false},
      {"ab\tc", 1252, 2, false},                      // a tab is no blank
      {"Z\xC3\xBCrich", 1252, 6, true},
      {"Z\xC3\xBCrich!", 1252, 6, false},
      {"\xC3\xA9\xC3\xA9 ", 1252, 2, true},           // accents, then a blank past the field
      {"e\xCC\x81", 1252, 1, false},                   // a combining accent past the field
      {"\xE6\x97\xA5\xE6\x9C\xAC ", 932, 3, false},   // the second double-byte character does not fit
      {"\xE6\x97\xA5 ", 932, 2, true},
      {"\xE6\x97\xA5\xE6\x9C\xAC", 65001, 6, true},
      {"\xE6\x97\xA5\xE6\x9C\xACx", 65001, 6, false},
  };
  for (const auto& c : cases) {
    source::DriverText text(c.code_page);
    std::string out(c.width, '\0');
    EXPECT_EQ(EncodeText(c.driver_text, c.width, text, out.data()), c.whole) << c.driver_text << " " << c.code_page;
  }
}

TEST(FieldEncodersTest, CharactersAreFilledOrCut) {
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

TEST(FieldEncodersTest, ColumnClassesFollowTheFieldTypeAlone) {
  const std::pair<FieldType, ColumnClass> cases[] = {
      {FieldType::kString, ColumnClass::kText},          {FieldType::kMemo, ColumnClass::kText},
      {FieldType::kSmallint, ColumnClass::kShortNumber}, {FieldType::kInteger, ColumnClass::kNumber},
      {FieldType::kLargeint, ColumnClass::kLongNumber},
      {FieldType::kFloat, ColumnClass::kPackedDecimal},  {FieldType::kDate, ColumnClass::kDays},
      {FieldType::kDateTime, ColumnClass::kDays},        {FieldType::kTime, ColumnClass::kSkipped},
      {FieldType::kBoolean, ColumnClass::kSkipped},      {FieldType::kBytes, ColumnClass::kSkipped},
      {FieldType::kVarBytes, ColumnClass::kSkipped},     {FieldType::kBlob, ColumnClass::kSkipped},
      {FieldType::kUnknown, ColumnClass::kSkipped},
  };
  for (const auto& [type, expected] : cases) EXPECT_EQ(ColumnClassOf(type), expected) << static_cast<int>(type);
  EXPECT_EQ(ClassWidth(ColumnClass::kText, 37), 37u);
  EXPECT_EQ(ClassWidth(ColumnClass::kShortNumber, 37), 6u);
  EXPECT_EQ(ClassWidth(ColumnClass::kNumber, 37), 11u);
  EXPECT_EQ(ClassWidth(ColumnClass::kLongNumber, 37), 20u);
  EXPECT_EQ(ClassWidth(ColumnClass::kPackedDecimal, 37), 8u);
  EXPECT_EQ(ClassWidth(ColumnClass::kDays, 37), 6u);
  EXPECT_EQ(ClassWidth(ColumnClass::kSkipped, 37), 0u);
}

}  // namespace
}  // namespace odbc2vok::exporter
