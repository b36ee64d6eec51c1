// The values of one read column in the rows of a row block, as the types
// they are: integers as integers, dates and timestamps as their parts,
// floating-point numbers as doubles, text as the driver's bytes. What they
// become in a file is the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "source/row_block.h"

namespace odbc2vok::source {

struct ResultColumn;

// One fetched row: a row of one of the query's blocks. Valid until that block
// is fetched into again.
struct RowView {
  const RowBlock* block;
  size_t index;
};

// An integer of any width and sign the driver delivers.
struct IntegerValue {
  uint64_t magnitude = 0;
  bool negative = false;
};

// A date, time or timestamp as the driver gave its parts; a date has no time
// of day, a time no date (a year, month and day of 0).
struct DateTimeValue {
  int year = 0;
  unsigned month = 0, day = 0;
  unsigned hour = 0, minute = 0, second = 0;
  uint32_t fraction = 0;  // nanoseconds
};

// Every value of an export passes here, a few times a row: the readings are
// inline, and what the column's C type decides is settled once, when the
// column is bound.
class ColumnValues {
 public:
  // The values of |column|, which the query reads. Internal to src/source.
  explicit ColumnValues(const ResultColumn& column);

  // A value of no bytes counts as NULL too: a long value empty or absent alike.
  bool IsNull(const RowView& row) const {
    if (long_data_) return row.block->LongValue(row.index, index_).empty();
    return IsNullLength(row.block->IndicatorOf(index_, row.index));
  }
  // The typed readings. REQUIRES: !IsNull(row), which the caller asks once
  // for every reading of the value.
  IntegerValue Integer(const RowView& row) const {
    const unsigned char* value = row.block->Value(index_, row.index);
    switch (reading_) {
      case Reading::kUInt16: return IntegerAt<uint16_t>(value);
      case Reading::kInt16: return IntegerAt<int16_t>(value);
      case Reading::kUInt32: return IntegerAt<uint32_t>(value);
      case Reading::kInt32: return IntegerAt<int32_t>(value);
      case Reading::kUInt64: return IntegerAt<uint64_t>(value);
      default: return IntegerAt<int64_t>(value);
    }
  }
  double Float(const RowView& row) const { return At<double>(row.block->Value(index_, row.index)); }
  DateTimeValue DateTime(const RowView& row) const {
    // A date, which nearly every date column is bound as, read here; the
    // other structures where the driver's types are known.
    if (reading_ != Reading::kDate) return OtherDateTime(row);
    const unsigned char* value = row.block->Value(index_, row.index);
    DateTimeValue result;
    result.year = At<int16_t>(value);
    result.month = At<uint16_t>(value + 2);
    result.day = At<uint16_t>(value + 4);
    return result;
  }
  // Text, decimals as text and GUIDs: the driver's bytes, up to the first
  // zero byte of a bound value, which ends every text a driver writes;
  // empty when NULL. Valid while the row is.
  std::string_view Text(const RowView& row) const {
    bool cut;
    return Text(row, cut);
  }
  // The same, and |cut| tells whether the driver had more of the value than
  // those bytes: more than the room it was given, or a length past a zero
  // byte within the value.
  std::string_view Text(const RowView& row, bool& cut) const {
    // A long value is read only as far as its field can reach: one that
    // filled that room goes on past it.
    if (long_data_) {
      cut = row.block->LongValueAtLimit(row.index, index_);
      return row.block->LongValue(row.index, index_);
    }
    const int64_t length = row.block->IndicatorOf(index_, row.index);
    if (IsNullLength(length)) {
      cut = false;
      return std::string_view();
    }
    // Up to the first zero byte, but never past the column's own area: a
    // driver that truncates without a terminating zero must not run into
    // the next column.
    const char* text = reinterpret_cast<const char*>(row.block->Value(index_, row.index));
    const void* zero = std::memchr(text, 0, area_);
    const size_t bytes = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : area_;
    // A character value whose length goes past its first zero byte has lost
    // the rest to that byte, as surely as to a full buffer. Read at 32 bits,
    // like the room.
    cut = length == kNoTotal || FillsBuffer(length) ||
          (reading_ == Reading::kCharacters && static_cast<int32_t>(length) > 0 &&
           static_cast<size_t>(static_cast<int32_t>(length)) > bytes);
    return std::string_view(text, bytes);
  }

 private:
  // How a bound value is read, from its C type.
  enum class Reading : uint8_t {
    kInt16, kUInt16, kInt32, kUInt32, kInt64, kUInt64,
    kDate, kTime, kTimestamp,
    kCharacters,  // SQL_C_CHAR
    kOther,
  };
  // The length/indicator values that say so, as ODBC numbers them.
  static constexpr int16_t kNullData = -1;
  static constexpr int64_t kNoTotal = -4;

  // A time or a timestamp; nothing for other types.
  DateTimeValue OtherDateTime(const RowView& row) const;

  template <typename T>
  static T At(const unsigned char* value) {
    T result;
    std::memcpy(&result, value, sizeof result);
    return result;
  }
  template <typename T>
  static IntegerValue IntegerAt(const unsigned char* value) {
    const T number = At<T>(value);
    if (number >= 0) return {static_cast<uint64_t>(number), false};
    return {0 - static_cast<uint64_t>(number), true};
  }

  // True when a character value's length, as the driver gave it, fills its
  // buffer, which takes all but a terminating zero: the driver cut it. Read
  // at 32 bits, like the drivers that write no more of the indicator.
  bool FillsBuffer(int64_t length) const {
    return reading_ == Reading::kCharacters && static_cast<int32_t>(length) >= buffer_length_;
  }
  // A value's length/indicator counts by its low 16 bits, as a signed
  // number: SQL_NULL_DATA and 0 make the value NULL, except for text that
  // fills its buffer: the driver cut it, by a multiple of 65536 bytes
  // perhaps.
  bool IsNullLength(int64_t length) const {
    const int16_t indicator = static_cast<int16_t>(length & 0xFFFF);
    return (indicator == kNullData || indicator == 0) && !FillsBuffer(length);
  }

  Reading reading_;
  bool long_data_;
  size_t index_;  // among the bound columns, or among the long-data columns
  size_t area_;
  int64_t buffer_length_;
};

}  // namespace odbc2vok::source
