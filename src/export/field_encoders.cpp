/*
 * Sorts source types into column classes, sizes each class's field and turns values into its bytes
 * or, for dates, into a day count. The encoders rely on the caller for a buffer of at least
 * |width| bytes. Failure comes back as false, so the caller decides what a value that does not fit
 * means.
 */
#include "export/field_encoders.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "common/vok_format.h"
#include "platform/code_page.h"

namespace odbc2vok::exporter {

using source::FieldType;

ColumnClass ColumnClassOf(FieldType type) {
  switch (type) {
    case FieldType::kString: case FieldType::kMemo: return ColumnClass::kText;
    case FieldType::kSmallint: return ColumnClass::kShortNumber;
    case FieldType::kInteger: return ColumnClass::kNumber;
    case FieldType::kLargeint: return ColumnClass::kLongNumber;
    case FieldType::kFloat: return ColumnClass::kPackedDecimal;
    case FieldType::kDate: case FieldType::kDateTime: return ColumnClass::kDays;
    case FieldType::kUnknown: case FieldType::kBoolean: case FieldType::kTime: case FieldType::kBytes:
    case FieldType::kVarBytes: case FieldType::kBlob: case FieldType::kLongText:
      return ColumnClass::kSkipped;
  }
  return ColumnClass::kSkipped;
}

size_t ClassWidth(ColumnClass column_class, int display_width, int character_bytes) {
  switch (column_class) {
    case ColumnClass::kText:
      // Tested before the casts, which would turn a negative width into a huge size; 10 characters
      // of 4 bytes give 40.
      return display_width > 0 ? static_cast<size_t>(display_width) * static_cast<size_t>(character_bytes) : 0;
    // The number widths hold the longest value with its sign: -32768 takes 6 characters,
    // -2147483648 takes 11 and -9223372036854775808 takes 20.
    case ColumnClass::kShortNumber: return 6;
    case ColumnClass::kNumber: return 11;
    case ColumnClass::kLongNumber: return 20;
    case ColumnClass::kPackedDecimal: return vok::kPackedDecimalWidth;
    case ColumnClass::kDays: return vok::kDaysWidth;
    case ColumnClass::kSkipped: return 0;
  }
  return 0;
}

// With a width of 3, "abc  " gives true, since only blanks are left over, while "abcd" gives
// false.
bool EncodeText(std::string_view value, size_t width, source::DriverText& text, char* out) {
  size_t taken = value.size() < width ? value.size() : width;
  // Nearly every value: what reaches the field is ASCII, the same bytes in
  // every code page the job may name, and goes in as it is.
  if (platform::IsAscii(value.substr(0, taken))) {
    vok::EncodeCharacters(value, width, out);
  } else {
    const size_t n = text.FromDriverInto(value, out, width, taken);
    // The conversion may stop short of |width|, as before a character that would not fit whole.
    std::memset(out + n, ' ', width - n);
  }
  // Blanks past the field are what the field is filled with anyway.
  return taken == value.size() || value.find_first_not_of(' ', taken) == std::string_view::npos;
}

bool EncodeInteger(source::IntegerValue value, size_t width, char* out) {
  return vok::EncodeDecimal(value.magnitude, value.negative, width, out);
}

std::string IntegerText(source::IntegerValue value) {
  return (value.negative ? "-" : "") + std::to_string(value.magnitude);
}

bool CalendarDays(const source::DateTimeValue& date, int64_t& days) {
  constexpr unsigned kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes the table below; on false, |days| stays as it was.
  if (date.month < 1 || date.month > 12 || date.day < 1) return false;
  const bool leap = date.year % 4 == 0 && (date.year % 100 != 0 || date.year % 400 == 0);
  if (date.day > kMonthDays[date.month - 1] + (date.month == 2 && leap ? 1u : 0u)) return false;
  // 30 December 1899 is day 0, so 1 January 1900 gives 2 and earlier dates are negative.
  days = vok::DaysFromCivil(date.year, date.month, date.day) - vok::kDateTimeDayZero;
  return true;
}

// Prints the parts unchecked, so a date that CalendarDays refuses can still be shown, such as
// 2023-00-15.
std::string DateText(const source::DateTimeValue& date, bool date_only) {
  char text[64];
  if (date_only) {
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", date.year, date.month, date.day);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", date.year, date.month, date.day, date.hour,
                  date.minute, date.second);
  }
  return text;
}

}  // namespace odbc2vok::exporter
