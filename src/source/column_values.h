// The values of one read column in the rows of a row block, as the types
// they are: integers as integers, dates and timestamps as their parts,
// floating-point numbers as doubles, text as the driver's bytes. What they
// become in a file is the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>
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

class ColumnValues {
 public:
  // The values of |column|, which the query reads. Internal to src/source.
  explicit ColumnValues(const ResultColumn& column);

  // A value of no bytes counts as NULL too: a long value empty or absent alike.
  bool IsNull(const RowView& row) const;
  // The typed readings. REQUIRES: !IsNull(row), which the caller asks once
  // for every reading of the value.
  IntegerValue Integer(const RowView& row) const;
  double Float(const RowView& row) const;
  DateTimeValue DateTime(const RowView& row) const;
  // Text, decimals as text, GUIDs and binary values: the driver's bytes, up
  // to the first zero byte of a bound value; empty when NULL. Valid while
  // the row is.
  std::string_view Text(const RowView& row) const;
  // True when the driver had more of the value than the room it was given,
  // so that Text shows its start only.
  bool Cut(const RowView& row) const;

 private:
  // True when a character value's length, as the driver gave it, fills its
  // buffer, which takes all but a terminating zero: the driver cut it.
  bool FillsBuffer(int64_t length) const;

  int16_t c_type_;
  bool long_data_;
  size_t index_;  // among the bound columns, or among the long-data columns
  size_t area_;
  int64_t buffer_length_;
};

}  // namespace odbc2vok::source
