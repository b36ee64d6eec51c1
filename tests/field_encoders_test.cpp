/*
 * Checks how driver values become fixed-width export fields: integers, dates, text, and the class
 * and width of a column. Each test runs a table of cases through a loop, so a new case is one more
 * row, and the failure message shows the value at fault. EncodeInteger and EncodeText fill a
 * buffer sized by the caller and return whether the value fitted; for integers the bytes are
 * compared too. The tests share no state and can run in any order.
 */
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

TEST(FieldEncodersTest, IntegersFitTheirFieldOrAreRefused) {
  struct Case {
    // Magnitude and sign are held apart: {10, true} is -10, and UINT64_MAX still has a form.
    source::IntegerValue value;
    size_t width;
    const char* expected;  // null: refused
  };
  // The minus takes a place like a digit: in 6 places -99999 just fits, while -100000 needs 7 and
  // is refused. In 20 places UINT64_MAX fills the field with its 20 digits, but
  // 10000000000000000000 with a minus needs 21. Shorter numbers stand at the left, followed by
  // blanks.
  const Case cases[] = {
      {{0, false}, 6, "0     "},
      {{9, false}, 6, "9     "},
      {{10, true}, 6, "-10   "},
      {{99999, true}, 6, "-99999"},
      {{999999, false}, 6, "999999"},
      {{1000000, false}, 6, nullptr},
      {{32768, true}, 6, "-32768"},
      {{65535, false}, 6, "65535 "},
      {{100000, true}, 6, nullptr},
      {{4294967295u, false}, 11, "4294967295 "},
      {{5000000000u, true}, 11, "-5000000000"},
      {{123456789012u, false}, 11, nullptr},
      {{9999999999999999999u, false}, 20, "9999999999999999999 "},
      {{10000000000000000000u, true}, 20, nullptr},
      {{UINT64_MAX, false}, 20, "18446744073709551615"},
      {{uint64_t{1} << 63, true}, 20, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    char out[64];  // room for any width the encoder may fill, as the compiler sees it
    // No expected field contains an x, so this fill shows which bytes were written.
    std::memset(out, 'x', sizeof out);
    const bool fits = EncodeInteger(c.value, c.width, out);
    EXPECT_EQ(fits, c.expected != nullptr) << IntegerText(c.value);
    // A refused number must leave its field untouched, still all x, rather than hold some of its
    // digits.
    EXPECT_EQ(std::string(out, c.width), c.expected ? c.expected : std::string(c.width, 'x')) << IntegerText(c.value);
    EXPECT_EQ(out[c.width], 'x') << IntegerText(c.value) << ": written past the field";
  }
  // This magnitude, 2 to the 63rd, has no positive signed 64-bit form, so the text cannot come
  // from negating a signed value.
  EXPECT_EQ(IntegerText({9223372036854775808u, true}), "-9223372036854775808");
}

// A date counts by its own parts, whatever its time of day; one that no
// calendar has is refused rather than counted as some other day.
TEST(FieldEncodersTest, CalendarDaysOfADatesParts) {
  struct Case {
    source::DateTimeValue date;
    int64_t days;  // -1000000: refused
  };
  // Day 0 is 1899-12-30. Before it the time of day matters most: 1899-12-29 18:00 lies a quarter
  // day before day 0, and cutting -0.25 to a whole number would give 0 instead of -1. 2000 is a
  // leap year and 1900 is not.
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
    // Starting from the refusal mark makes a valid date fail if the call returns true without
    // setting the count.
    int64_t days = -1000000;
    const bool calendar = CalendarDays(c.date, days);
    EXPECT_EQ(calendar, c.days != -1000000) << DateText(c.date, false);
    if (calendar) {
      EXPECT_EQ(days, c.days) << DateText(c.date, false);
    }
  }
  // Refused dates still need a text for messages, so the parts are printed as they stand, day 0
  // included.
  EXPECT_EQ(DateText({2024, 3, 0, 10, 0, 0, 0}, false), "2024-03-00 10:00:00");
  EXPECT_EQ(DateText({1900, 1, 0, 0, 0, 0, 0}, true), "1900-01-00");
}

// Text tells whether it reached its field whole: blanks past the field are
// what the field is filled with anyway, anything else past it is cut.
TEST(FieldEncodersTest, TextSaysWhenItWasCut) {
  // The width counts bytes in the target code page, not in the UTF-8 input: Zürich is 7 bytes here
  // but 6 in 1252.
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
    // Only the verdict is compared; the bytes placed in the buffer are not.
    EXPECT_EQ(EncodeText(c.driver_text, c.width, text, out.data()), c.whole) << c.driver_text << " " << c.code_page;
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
      {FieldType::kVarBytes, ColumnClass::kSkipped},     {FieldType::kBlob, ColumnClass::kSkipped}, {FieldType::kLongText, ColumnClass::kSkipped},
      {FieldType::kUnknown, ColumnClass::kSkipped},
  };
  for (const auto& [type, expected] : cases) EXPECT_EQ(ColumnClassOf(type), expected) << static_cast<int>(type);
  // 37 equals none of the fixed widths, so a class that wrongly passed the column's own width
  // through would show.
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
