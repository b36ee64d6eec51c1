// A query's current row (see query_rows.h) read field by field, as the tests look at what the
// database layer delivers: each column with a field, its value as text, as a
// number or as a date-time value (days since 30 December 1899, the time of
// day as the fraction).
#pragma once

#include <string>
#include <vector>

#include "common/vok_format.h"
#include "source/query.h"
#include "support/query_rows.h"

namespace testing_support {

// Days since 30 December 1899 (0 for a year, month or day of 0), with the time
// of day as the fraction, kept to the millisecond.
inline double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  double days = 0;
  if (year != 0 && month != 0 && day != 0) {
    days = static_cast<double>(odbc2vok::vok::DaysFromCivil(year, month, day) - odbc2vok::vok::kDateTimeDayZero);
  }
  const int64_t ms = ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + millisecond;
  return days + static_cast<double>(ms) / 86400000.0;
}

class TestField {
 public:
  TestField(const QueryRows& rows, size_t column) : rows_(&rows), column_(column) {}

  const odbc2vok::source::DescribedColumn& described() const { return rows_->query().Columns()[column_]; }
  const std::string& name() const { return described().name; }
  odbc2vok::source::FieldType type() const { return described().type; }
  int size() const { return described().size; }
  int display_width() const { return described().display_width; }
  int number() const { return static_cast<int>(column_) + 1; }

  // A column the query does not read has no value at all.
  bool IsNull() const { return !Read() || Values().IsNull(rows_->Row()); }
  std::string AsString() const {
    if (IsNull()) return std::string();
    switch (type()) {
      case odbc2vok::source::FieldType::kSmallint:
      case odbc2vok::source::FieldType::kInteger:
      case odbc2vok::source::FieldType::kLargeint: {
        const odbc2vok::source::IntegerValue value = Values().Integer(rows_->Row());
        return (value.negative ? "-" : "") + std::to_string(value.magnitude);
      }
      default:
        return std::string(Values().Text(rows_->Row()));
    }
  }
  double AsFloat() const { return IsNull() ? 0 : Values().Float(rows_->Row()); }
  double AsDateTime() const {
    if (IsNull()) return 0;
    const odbc2vok::source::DateTimeValue v = Values().DateTime(rows_->Row());
    return EncodeDateTime(v.year, static_cast<int>(v.month), static_cast<int>(v.day), static_cast<int>(v.hour),
                          static_cast<int>(v.minute), static_cast<int>(v.second),
                          static_cast<int>(v.fraction / 1000000));
  }

 private:
  bool Read() const {
    try {
      rows_->query().Values(column_);
      return true;
    } catch (...) {
      return false;
    }
  }
  const odbc2vok::source::ColumnValues& Values() const { return rows_->query().Values(column_); }

  const QueryRows* rows_;
  size_t column_;
};

// The query's columns with a field, in column order, at the current row of |rows|.
inline std::vector<TestField> Fields(const QueryRows& rows) {
  std::vector<TestField> fields;
  const std::vector<odbc2vok::source::DescribedColumn>& columns = rows.query().Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].has_field) fields.emplace_back(rows, i);
  }
  return fields;
}
inline int FieldCount(const QueryRows& rows) { return static_cast<int>(Fields(rows).size()); }

}  // namespace testing_support
