// A query's current row read field by field, as the tests look at what the
// database layer delivers: each column with a field, its value as text, as a
// number or as a date-time value (days since 30 December 1899, the time of
// day as the fraction).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/vok_format.h"
#include "source/query.h"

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
  TestField(const odbc2vok::source::Query& query, size_t column) : query_(&query), column_(column) {}

  const odbc2vok::source::DescribedColumn& described() const { return query_->Columns()[column_]; }
  const std::string& name() const { return described().name; }
  odbc2vok::source::FieldType type() const { return described().type; }
  int size() const { return described().size; }
  int display_width() const { return described().display_width; }
  int number() const { return static_cast<int>(column_) + 1; }

  // A column the query does not read has no value at all.
  bool IsNull() const { return !Read() || Values().IsNull(query_->CurrentRow()); }
  std::string AsString() const {
    if (IsNull()) return std::string();
    switch (type()) {
      case odbc2vok::source::FieldType::kSmallint:
      case odbc2vok::source::FieldType::kInteger:
      case odbc2vok::source::FieldType::kLargeint: {
        const odbc2vok::source::IntegerValue value = Values().Integer(query_->CurrentRow());
        return (value.negative ? "-" : "") + std::to_string(value.magnitude);
      }
      default:
        return std::string(Values().Text(query_->CurrentRow()));
    }
  }
  double AsFloat() const { return IsNull() ? 0 : Values().Float(query_->CurrentRow()); }
  double AsDateTime() const {
    if (IsNull()) return 0;
    const odbc2vok::source::DateTimeValue v = Values().DateTime(query_->CurrentRow());
    return EncodeDateTime(v.year, static_cast<int>(v.month), static_cast<int>(v.day), static_cast<int>(v.hour),
                          static_cast<int>(v.minute), static_cast<int>(v.second),
                          static_cast<int>(v.fraction / 1000000));
  }

 private:
  bool Read() const {
    try {
      query_->Values(column_);
      return true;
    } catch (...) {
      return false;
    }
  }
  const odbc2vok::source::ColumnValues& Values() const { return query_->Values(column_); }

  const odbc2vok::source::Query* query_;
  size_t column_;
};

// The query's columns with a field, in column order.
inline std::vector<TestField> Fields(const odbc2vok::source::Query& query) {
  std::vector<TestField> fields;
  for (size_t i = 0; i < query.Columns().size(); ++i) {
    if (query.Columns()[i].has_field) fields.emplace_back(query, i);
  }
  return fields;
}
inline int FieldCount(const odbc2vok::source::Query& query) { return static_cast<int>(Fields(query).size()); }

}  // namespace testing_support

namespace testing_support {

// Opens |query| reading the columns |reads| names (all when empty), and of
// the long values what |use| says.
inline void OpenReading(odbc2vok::source::Query& query, const odbc2vok::source::LongDataUse& use,
                        std::vector<bool> reads = {}) {
  query.Describe();
  if (reads.empty()) reads.assign(query.Columns().size(), true);
  query.Read(odbc2vok::source::ColumnReads{std::move(reads), use});
}

}  // namespace testing_support
