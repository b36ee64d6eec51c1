#include "source/column_values.h"

#include <cstring>

#include "source/odbc_headers.h"
#include "source/result_column.h"

namespace odbc2vok::source {

namespace {

// The integer of type |T| at |value|.
template <typename T>
IntegerValue IntegerAt(const unsigned char* value) {
  T number;
  std::memcpy(&number, value, sizeof number);
  if (number >= 0) return {static_cast<uint64_t>(number), false};
  return {0 - static_cast<uint64_t>(number), true};
}

template <typename T>
T StructAt(const unsigned char* value) {
  T result;
  std::memcpy(&result, value, sizeof result);
  return result;
}

}  // namespace

ColumnValues::ColumnValues(const ResultColumn& column)
    : c_type_(column.c_type),
      long_data_(column.long_data),
      index_(column.long_data ? column.long_index : column.bound_index),
      area_(column.area),
      buffer_length_(column.buffer_length) {}

// Read at 32 bits, like the drivers that write no more of the indicator.
bool ColumnValues::FillsBuffer(int64_t length) const {
  return c_type_ == SQL_C_CHAR && static_cast<int32_t>(length) >= buffer_length_;
}

// A value's length/indicator counts by its low 16 bits, as a signed number:
// SQL_NULL_DATA and 0 make the value NULL, except for text that fills its
// buffer: the driver cut it, by a multiple of 65536 bytes perhaps.
bool ColumnValues::IsNull(const RowView& row) const {
  if (long_data_) return row.block->LongValue(row.index, index_).empty();
  const SQLLEN length = row.block->IndicatorOf(index_, row.index);
  const int16_t indicator = LowIndicator(length);
  return (indicator == SQL_NULL_DATA || indicator == 0) && !FillsBuffer(length);
}

IntegerValue ColumnValues::Integer(const RowView& row) const {
  const unsigned char* value = row.block->Value(index_, row.index);
  switch (c_type_) {
    case SQL_C_USHORT: return IntegerAt<uint16_t>(value);
    case SQL_C_SHORT: return IntegerAt<int16_t>(value);
    case SQL_C_ULONG: return IntegerAt<uint32_t>(value);
    case SQL_C_LONG: return IntegerAt<int32_t>(value);
    case SQL_C_UBIGINT: return IntegerAt<uint64_t>(value);
    default: return IntegerAt<int64_t>(value);
  }
}

double ColumnValues::Float(const RowView& row) const {
  return StructAt<double>(row.block->Value(index_, row.index));
}

DateTimeValue ColumnValues::DateTime(const RowView& row) const {
  DateTimeValue result;
  const unsigned char* value = row.block->Value(index_, row.index);
  switch (c_type_) {
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: {
      const auto date = StructAt<SQL_DATE_STRUCT>(value);
      result.year = date.year;
      result.month = date.month;
      result.day = date.day;
      break;
    }
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME: {
      const auto time = StructAt<SQL_TIME_STRUCT>(value);
      result.hour = time.hour;
      result.minute = time.minute;
      result.second = time.second;
      break;
    }
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: {
      const auto stamp = StructAt<SQL_TIMESTAMP_STRUCT>(value);
      result = {stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second, stamp.fraction};
      break;
    }
    default:
      break;
  }
  return result;
}

std::string_view ColumnValues::Text(const RowView& row) const {
  if (long_data_) return row.block->LongValue(row.index, index_);
  if (IsNull(row)) return std::string_view();
  // Up to the first zero byte, but never past the column's own area: a
  // driver that truncates without a terminating zero must not run into the
  // next column.
  const char* text = reinterpret_cast<const char*>(row.block->Value(index_, row.index));
  const void* zero = std::memchr(text, 0, area_);
  const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : area_;
  return std::string_view(text, length);
}

bool ColumnValues::Cut(const RowView& row) const {
  // A long value is read only as far as its field can reach: one that filled
  // that room goes on past it.
  if (long_data_) return row.block->LongValueAtLimit(row.index, index_);
  if (IsNull(row)) return false;
  const SQLLEN length = row.block->IndicatorOf(index_, row.index);
  return length == SQL_NO_TOTAL || FillsBuffer(length);
}

}  // namespace odbc2vok::source
