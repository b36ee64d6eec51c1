// One result column as the export reads it: type, name, width, and its value
// in a row of a row block. The query makes its fields when it opens, one for
// each column with a field type, and owns them until it closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "source/field_type.h"
#include "source/row_block.h"

namespace odbc2vok::source {

class Query;
struct ResultColumn;

// Room for the decimal form of any 64-bit integer.
using NumberText = char[24];

// One fetched row: a row of one of the query's blocks. Valid until that block
// is fetched into again.
struct RowView {
  const RowBlock* block;
  size_t index;
};

class Field {
 public:
  // A field of |column|, named |name|, whose current row is |query|'s.
  Field(const ResultColumn& column, std::string name, const Query& query);

  FieldType type() const { return type_; }
  // In the job's code page; unique within the query without regard to case.
  const std::string& name() const { return name_; }
  int size() const { return size_; }
  // In characters.
  int display_width() const { return display_width_; }
  int number() const { return number_; }  // the column number, from 1
  // True for a decimal or numeric column: text that is a number.
  bool IsNumberText() const;
  // True for a single-precision floating-point column (REAL).
  bool IsSinglePrecision() const;

  // The value in the query's current row.
  bool IsNull() const;
  std::string AsString() const;
  double AsFloat() const;
  double AsDateTime() const;
  // AsString without a copy: a view of the row's value, or of |scratch| for
  // numbers. Valid while the row is.
  std::string_view TextView(NumberText& scratch) const;

  // The same, in |row|.
  bool IsNull(const RowView& row) const;
  double AsFloat(const RowView& row) const;
  double AsDateTime(const RowView& row) const;
  std::string_view TextView(const RowView& row, NumberText& scratch) const;
  // True when the driver had more of the value than the room it was given,
  // so that TextView shows its start only.
  bool Cut(const RowView& row) const;
  // A date or timestamp value as the driver gave it: YYYY-MM-DD, and for a
  // column of timestamps hh:mm:ss after a blank; the empty text when NULL.
  std::string DateText(const RowView& row) const;
  // The date of a date or timestamp value, whatever its time of day, in days
  // since 30 December 1899; 0 when NULL. False for a date outside the
  // calendar, such as a month or day of 0, which has no day to count.
  bool Days(const RowView& row, int64_t& days) const;

 private:
  const ResultColumn* column_;
  const Query* query_;
  FieldType type_;
  std::string name_;
  int size_;
  int display_width_;
  int number_;
};

// The fields of |columns| with a field type, in column order, each name made
// unique by a suffix "_1", "_2"...; |query_name| opens the message of a
// column without a name ("NAME: Field name missing"), which callers read.
// Internal to src/source.
std::vector<std::unique_ptr<Field>> MakeFields(const std::vector<ResultColumn>& columns, const Query& query,
                                               const std::string& query_name);

// Days since 30 December 1899 (0 for a year, month or day of 0), with the time
// of day as the fraction, kept to the millisecond.
double EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                      int millisecond);

}  // namespace odbc2vok::source
