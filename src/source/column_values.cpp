/*
 * Settles once, from a column's C type, how its values are read, so that the inline readings in
 * the header only switch on a stored tag. The constructor picks that tag, and OtherDateTime serves
 * DateTime for the structures other than a plain date. The assertions tie the numbers and byte
 * offsets written out in the header to the ODBC definitions.
 */
#include "source/column_values.h"

#include <cstddef>

#include "source/odbc_headers.h"
#include "source/result_column.h"

namespace odbc2vok::source {

static_assert(SQL_NULL_DATA == -1 && SQL_NO_TOTAL == -4, "the length/indicator values ColumnValues reads");
// A date structure as DateTime reads it: a signed year, then month and day.
static_assert(sizeof(SQL_DATE_STRUCT) == 6 && offsetof(SQL_DATE_STRUCT, month) == 2 &&
                  offsetof(SQL_DATE_STRUCT, day) == 4 && sizeof(SQLSMALLINT) == 2 && sizeof(SQLUSMALLINT) == 2,
              "the date structure ColumnValues reads");

namespace {

template <typename T>
T StructAt(const unsigned char* value) {
  T result;
  // Copied, not cast: ChooseReads adds up areas without padding, so a structure after an 11-byte
  // text area starts at offset 11, unaligned.
  std::memcpy(&result, value, sizeof result);
  return result;
}

}  // namespace

// ChooseReads must have run first: it numbers bound and long-data columns separately, and index_
// counts within the column's own kind.
ColumnValues::ColumnValues(const ResultColumn& column)
    : long_data_(column.long_data),
      index_(column.long_data ? column.long_index : column.bound_index),
      area_(column.area),
      buffer_length_(column.buffer_length) {
  switch (column.c_type) {
    case SQL_C_USHORT: reading_ = Reading::kUInt16; break;
    case SQL_C_SHORT: reading_ = Reading::kInt16; break;
    case SQL_C_ULONG: reading_ = Reading::kUInt32; break;
    case SQL_C_LONG: reading_ = Reading::kInt32; break;
    case SQL_C_UBIGINT: reading_ = Reading::kUInt64; break;
    case SQL_C_SBIGINT: reading_ = Reading::kInt64; break;
    case SQL_C_TYPE_DATE: case SQL_C_DATE: reading_ = Reading::kDate; break;
    case SQL_C_TYPE_TIME: case SQL_C_TIME: reading_ = Reading::kTime; break;
    case SQL_C_TYPE_TIMESTAMP: case SQL_C_TIMESTAMP: reading_ = Reading::kTimestamp; break;
    case SQL_C_CHAR: reading_ = Reading::kCharacters; break;
    // Doubles, binary, GUIDs and default types land here; FillsBuffer is then false for them,
    // whatever their length.
    default: reading_ = Reading::kOther; break;
  }
}

DateTimeValue ColumnValues::OtherDateTime(const RowView& row) const {
  DateTimeValue result;
  const unsigned char* value = row.block->Value(index_, row.index);
  switch (reading_) {
    case Reading::kTime: {
      const auto time = StructAt<SQL_TIME_STRUCT>(value);
      result.hour = time.hour;
      result.minute = time.minute;
      result.second = time.second;
      break;
    }
    case Reading::kTimestamp: {
      const auto stamp = StructAt<SQL_TIMESTAMP_STRUCT>(value);
      // Filled by position, so the order must match DateTimeValue's members.
      result = {stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second, stamp.fraction};
      break;
    }
    default:
      break;
  }
  return result;
}

}  // namespace odbc2vok::source
