#include "source/field.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "common/convert.h"
#include "common/text.h"
#include "common/vok_format.h"
#include "source/errors.h"
#include "source/odbc_headers.h"
#include "source/query.h"
#include "source/result_column.h"

namespace odbc2vok::source {

namespace {

// |magnitude| in decimal, a "-" before it when |negative|, written into |scratch|.
std::string_view DecimalText(uint64_t magnitude, bool negative, NumberText& scratch) {
  char* end = scratch + sizeof scratch;
  char* at = WriteDigitsBackward(magnitude, end);
  if (negative) *--at = '-';
  return std::string_view(at, static_cast<size_t>(end - at));
}

// The integer of type |T| at |value|, in decimal.
template <typename T>
std::string_view DecimalText(const unsigned char* value, NumberText& scratch) {
  T number;
  std::memcpy(&number, value, sizeof number);
  if (number >= 0) return DecimalText(static_cast<uint64_t>(number), false, scratch);
  return DecimalText(0 - static_cast<uint64_t>(number), true, scratch);
}

// True for a date of the proleptic Gregorian calendar.
bool IsCalendarDate(int year, unsigned month, unsigned day) {
  constexpr unsigned kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return day <= kMonthDays[month - 1] + (month == 2 && leap ? 1u : 0u);
}

int64_t DaysOf(int year, unsigned month, unsigned day) {
  return vok::DaysFromCivil(year, month, day) - vok::kDateTimeDayZero;
}

// An integer value in decimal, by the C type it was fetched as.
std::string_view IntegerText(SQLSMALLINT c_type, const unsigned char* value, NumberText& scratch) {
  switch (c_type) {
    case SQL_C_USHORT: return DecimalText<uint16_t>(value, scratch);
    case SQL_C_SHORT: return DecimalText<int16_t>(value, scratch);
    case SQL_C_ULONG: return DecimalText<uint32_t>(value, scratch);
    case SQL_C_LONG: return DecimalText<int32_t>(value, scratch);
    case SQL_C_UBIGINT: return DecimalText<uint64_t>(value, scratch);
    default: return DecimalText<int64_t>(value, scratch);
  }
}

// True when a character value's length, as the driver gave it, fills its
// buffer, which takes all but a terminating zero: the driver cut it. Read
// at 32 bits, like the drivers that write no more of the indicator.
bool FillsBuffer(const ResultColumn& column, SQLLEN length) {
  return column.c_type == SQL_C_CHAR && static_cast<int32_t>(length) >= column.buffer_length;
}

}  // namespace

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond) {
  double days = 0;
  if (year != 0 && month != 0 && day != 0) {
    days = static_cast<double>(vok::DaysFromCivil(year, month, day) - vok::kDateTimeDayZero);
  }
  int64_t ms = ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millisecond;
  return days + static_cast<double>(ms) / 86400000.0;
}

Field::Field(const ResultColumn& column, std::string name, const Query& query)
    : column_(&column),
      query_(&query),
      type_(column.data_type),
      name_(std::move(name)),
      size_(column.field_size),
      display_width_(column.display_width),
      number_(column.number) {}

bool Field::IsNull() const { return IsNull(query_->CurrentRow()); }
std::string_view Field::TextView(NumberText& scratch) const { return TextView(query_->CurrentRow(), scratch); }
double Field::AsFloat() const { return AsFloat(query_->CurrentRow()); }
double Field::AsDateTime() const { return AsDateTime(query_->CurrentRow()); }

bool Field::IsNull(const RowView& row) const {
  const ResultColumn& column = *column_;
  // A column the caller does not read has no value at all.
  if (!column.read) return true;
  if (column.long_data) return row.block->LongValue(row.index, column.long_index).empty();
  const SQLLEN length = row.block->IndicatorOf(column.bound_index, row.index);
  const int16_t indicator = LowIndicator(length);
  // A value of no bytes counts as NULL too: the export writes both as blanks,
  // and a long value empty or absent alike. Text longer than its buffer by a
  // multiple of 65536 bytes only looks so: it fills its buffer.
  return (indicator == SQL_NULL_DATA || indicator == 0) && !FillsBuffer(column, length);
}

std::string_view Field::TextView(const RowView& row, NumberText& scratch) const {
  const ResultColumn& column = *column_;
  if (!column.read) return std::string_view();
  if (column.long_data) return row.block->LongValue(row.index, column.long_index);
  if (IsNull(row)) return std::string_view();
  const unsigned char* value = row.block->Value(column.bound_index, row.index);
  switch (type_) {
    case FieldType::kSmallint:
    case FieldType::kInteger:
    case FieldType::kLargeint:
      return IntegerText(column.c_type, value, scratch);
    default: {
      // Up to the first zero byte, but never past the column's own area: a
      // driver that truncates without a terminating zero must not run into
      // the next column.
      const char* text = reinterpret_cast<const char*>(value);
      const void* zero = std::memchr(text, 0, column.area);
      size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : column.area;
      return std::string_view(text, length);
    }
  }
}

bool Field::IsNumberText() const { return column_->number_text; }

bool Field::IsSinglePrecision() const { return column_->sql_type == SQL_REAL; }

bool Field::Cut(const RowView& row) const {
  const ResultColumn& column = *column_;
  if (!column.read) return false;
  // A long value is read only as far as its field can reach: one that filled
  // that room goes on past it.
  if (column.long_data) return row.block->LongValueAtLimit(row.index, column.long_index);
  if (IsNull(row)) return false;
  const SQLLEN length = row.block->IndicatorOf(column.bound_index, row.index);
  return length == SQL_NO_TOTAL || FillsBuffer(column, length);
}

std::string Field::DateText(const RowView& row) const {
  if (IsNull(row)) return std::string();
  const ResultColumn& column = *column_;
  const unsigned char* value = row.block->Value(column.bound_index, row.index);
  char text[64];
  switch (column.c_type) {
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: {
      SQL_DATE_STRUCT date;
      std::memcpy(&date, value, sizeof date);
      std::snprintf(text, sizeof text, "%04d-%02u-%02u", date.year, date.month, date.day);
      return text;
    }
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT stamp;
      std::memcpy(&stamp, value, sizeof stamp);
      if (column.date_only) {
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", stamp.year, stamp.month, stamp.day);
      } else {
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", stamp.year, stamp.month, stamp.day,
                      stamp.hour, stamp.minute, stamp.second);
      }
      return text;
    }
    default:
      return std::string();
  }
}

bool Field::Days(const RowView& row, int64_t& days) const {
  days = 0;
  if (IsNull(row)) return true;
  const ResultColumn& column = *column_;
  const unsigned char* value = row.block->Value(column.bound_index, row.index);
  switch (column.c_type) {
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: {
      SQL_DATE_STRUCT date;
      std::memcpy(&date, value, sizeof date);
      if (!IsCalendarDate(date.year, date.month, date.day)) return false;
      days = DaysOf(date.year, date.month, date.day);
      return true;
    }
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT stamp;
      std::memcpy(&stamp, value, sizeof stamp);
      if (!IsCalendarDate(stamp.year, stamp.month, stamp.day)) return false;
      days = DaysOf(stamp.year, stamp.month, stamp.day);
      return true;
    }
    default:
      return true;
  }
}

std::string Field::AsString() const {
  NumberText scratch;
  return std::string(TextView(scratch));
}

double Field::AsFloat(const RowView& row) const {
  if (IsNull(row)) return 0;
  const ResultColumn& column = *column_;
  double number;
  std::memcpy(&number, row.block->Value(column.bound_index, row.index), sizeof number);
  return number;
}

double Field::AsDateTime(const RowView& row) const {
  if (IsNull(row)) return 0;
  const ResultColumn& column = *column_;
  const unsigned char* value = row.block->Value(column.bound_index, row.index);
  switch (column.c_type) {
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: {
      SQL_DATE_STRUCT date;
      std::memcpy(&date, value, sizeof date);
      return EncodeDateTime(date.year, date.month, date.day, 0, 0, 0, 0);
    }
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME: {
      SQL_TIME_STRUCT time;
      std::memcpy(&time, value, sizeof time);
      return EncodeDateTime(0, 0, 0, time.hour, time.minute, time.second, 0);
    }
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT stamp;
      std::memcpy(&stamp, value, sizeof stamp);
      return EncodeDateTime(stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute,
                            stamp.second, static_cast<int>(stamp.fraction / 1000000));
    }
    default:
      return 0;
  }
}

std::vector<std::unique_ptr<Field>> MakeFields(const std::vector<ResultColumn>& columns, const Query& query,
                                               const std::string& query_name) {
  std::vector<std::unique_ptr<Field>> fields;
  for (const ResultColumn& column : columns) {
    if (!column.has_field) continue;
    if (column.name.empty()) throw DatabaseError(query_name + ": Field name missing");
    if ((column.sql_type == SQL_BINARY || column.sql_type == SQL_VARBINARY) && column.size == 0) {
      throw DatabaseError("Invalid field size");
    }
    std::string name = column.name;
    auto taken = [&](const std::string& candidate) {
      return std::any_of(fields.begin(), fields.end(),
                         [&](const auto& field) { return SameText(field->name(), candidate); });
    };
    for (int k = 1; taken(name); ++k) name = column.name + "_" + std::to_string(k);
    fields.push_back(std::make_unique<Field>(column, std::move(name), query));
  }
  return fields;
}

}  // namespace odbc2vok::source
