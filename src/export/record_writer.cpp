#include "export/record_writer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "common/exceptions.h"
#include "export/vok_file_writer.h"
#include "source/driver_text.h"

namespace odbc2vok::exporter {

using source::ColumnValues;
using source::RowBlock;
using source::RowView;

namespace {

[[noreturn]] void FailPackedDecimal(const PlannedColumn& column, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  throw Exception("Value " + std::string(text) + " of column " + column.name +
                  " does not fit a packed decimal field (PD 8.5 holds at most 10 integer digits)");
}

void EncodePackedDecimal(const PlannedColumn& column, double value, bool round, char* out) {
  if (!vok::FitsPackedDecimal(value)) {
    // Called for its failure alone: NaN and values without a 64-bit integer
    // part raise "Invalid floating point operation" there, which is what the
    // job reports for them; other values pass on to the message below.
    unsigned char area[vok::kPackedDecimalArea];
    vok::FloatToPackedDecimal(value, vok::kPackedDigits, vok::kPackedDecimals, area);
    // The field holds 10 integer digits; storing fewer would change the number.
    FailPackedDecimal(column, value);
  }
  if (!round) {
    vok::EncodePackedField(value, out);
  } else if (!vok::EncodeRoundedPackedField(value, column.single, out)) {
    FailPackedDecimal(column, value);  // rounded up to an eleventh integer digit
  }
}

// A DAYS field whose day number needs more than its six characters.
[[noreturn]] void FailDays(const PlannedColumn& column, const source::DateTimeValue& date, int64_t row_number) {
  throw Exception("Date " + DateText(date, column.date_only) + " of column " + column.name + " (row " +
                  std::to_string(row_number) + ") is outside the day numbers a DAYS field holds (" +
                  std::to_string(vok::kFirstDayNumber) + " to " + std::to_string(vok::kLastDayNumber) + ")");
}

// Day 0, 30 December 1899, whatever its time of day: its day number is the
// one a NULL date has, and a reader would take it for NULL.
[[noreturn]] void FailNullDay(const PlannedColumn& column, const source::DateTimeValue& date, int64_t row_number) {
  throw Exception("Date " + DateText(date, column.date_only) + " of column " + column.name + " (row " +
                  std::to_string(row_number) + ") cannot be told from NULL in a day number");
}

// A date the driver gave that no calendar has, such as a month or day of 0.
[[noreturn]] void FailCalendar(const PlannedColumn& column, const source::DateTimeValue& date, int64_t row_number) {
  throw Exception("Date " + DateText(date, column.date_only) + " of column " + column.name + " (row " +
                  std::to_string(row_number) + ") is not a date of the calendar");
}

// An integer whose digits need more than its field's characters.
[[noreturn]] void FailInteger(const PlannedColumn& column, source::IntegerValue value, int64_t row_number) {
  throw Exception("Number " + IntegerText(value) + " of column " + column.name + " (row " +
                  std::to_string(row_number) + ") does not fit its field of " + std::to_string(column.width) +
                  " characters");
}

// A decimal number longer than its text field: cut, it would be another number.
[[noreturn]] void FailNumberText(const PlannedColumn& column, std::string_view value, bool cut,
                                 int64_t row_number) {
  throw Exception("Number " + std::string(value) + (cut ? "..." : "") + " of column " + column.name +
                  " (row " + std::to_string(row_number) + ") does not fit its text field of " +
                  std::to_string(column.width) + " characters");
}

// |row|, the result's row |row_number|, into |out|. Every encoder fills its
// whole width, so no byte of the record keeps anything from the row before.
// |values| holds the values of each planned column; |cuts| counts, per
// planned column, the values cut to their field.
[[gnu::hot]] void EncodeRecord(const RecordPlan& plan, const ColumnValues* const* values, const RowView& row,
                               int64_t row_number, source::DriverText& text, int64_t* cuts, char* out) {
  for (const PlannedColumn& column : plan.columns) {
    const ColumnValues* value = *values++;
    switch (column.column_class) {
      case ColumnClass::kText: {
        // Text the driver itself cut has lost its end already.
        bool driver_cut;
        const std::string_view bytes = value->Text(row, driver_cut);
        if (column.number_text) {
          // Decimal text is ASCII: a byte a character in every code page.
          if (driver_cut || bytes.size() > column.width) FailNumberText(column, bytes, driver_cut, row_number);
        }
        if (!EncodeText(bytes, column.width, text, out) || driver_cut) ++*cuts;
        break;
      }
      case ColumnClass::kShortNumber:
      case ColumnClass::kNumber:
      case ColumnClass::kLongNumber:
        if (value->IsNull(row)) {
          vok::EncodeCharacters({}, column.width, out);
        } else if (const source::IntegerValue number = value->Integer(row);
                   !EncodeInteger(number, column.width, out)) {
          FailInteger(column, number, row_number);
        }
        break;
      case ColumnClass::kPackedDecimal:
        // A NULL number is written as 0.
        EncodePackedDecimal(column, value->IsNull(row) ? 0 : value->Float(row), plan.round_decimals, out);
        break;
      case ColumnClass::kDays: {
        // A NULL date is day 0, which the field tells as -1.
        if (value->IsNull(row)) {
          vok::EncodeDays(0, out);
          break;
        }
        const source::DateTimeValue date = value->DateTime(row);
        int64_t days = 0;
        if (!CalendarDays(date, days)) FailCalendar(column, date, row_number);
        if (days == 0) FailNullDay(column, date, row_number);
        if (!vok::EncodeDays(days, out)) FailDays(column, date, row_number);
        break;
      }
      case ColumnClass::kSkipped:
        break;
    }
    out += column.width;
    ++cuts;
  }
}

std::vector<const ColumnValues*> ValuesOf(const RecordPlan& plan, const source::Query& query) {
  std::vector<const ColumnValues*> values;
  for (const PlannedColumn& column : plan.columns) {
    values.push_back(column.column_class == ColumnClass::kSkipped ? nullptr : &query.Values(column.column));
  }
  return values;
}

}  // namespace

RecordWriter::RecordWriter(const RecordPlan& plan, const source::Query& query, source::DriverText& text,
                           VokFileWriter& file, int64_t max_records)
    : RecordWriter(plan, ValuesOf(plan, query), text, file, max_records) {}

RecordWriter::RecordWriter(const RecordPlan& plan, std::vector<const ColumnValues*> values, source::DriverText& text,
                           VokFileWriter& file, int64_t max_records)
    : plan_(plan),
      values_(std::move(values)),
      text_(text),
      file_(file),
      max_records_(max_records),
      batch_rows_(std::max<size_t>(1, vok::kRecordBufferSize / (1 + plan.length))),
      records_(batch_rows_ * (1 + plan.length)),
      cuts_(plan.columns.size()) {}

[[gnu::hot]] void RecordWriter::WriteRows(const RowBlock& block, size_t rows) {
  const size_t stride = 1 + plan_.length;
  size_t encoded = 0;  // records in the batch, not yet appended
  try {
    for (size_t index = 0; index < rows; ++index) {
      const int64_t row_number = written_ + static_cast<int64_t>(index) + 1;
      if (row_number > max_records_) {
        throw Exception("The result has more than " + std::to_string(max_records_) +
                        " rows, the most a Vok ISAM file's record count holds");
      }
      EncodeRecord(plan_, values_.data(), RowView{&block, index}, row_number, text_, cuts_.data(),
                   records_.data() + encoded * stride + 1);
      if (++encoded == batch_rows_) {
        encoded = 0;
        file_.Append(records_.data(), batch_rows_, plan_.length);
      }
    }
  } catch (...) {
    // The records before the failing row reach the file as if each had
    // gone on its own; a refusal of them, which would have come first,
    // takes the failure's place.
    file_.Append(records_.data(), encoded, plan_.length);
    throw;
  }
  file_.Append(records_.data(), encoded, plan_.length);
  written_ += static_cast<int64_t>(rows);
  progress_.Update(written_, static_cast<int64_t>(vok::kHeaderSize) +
                                 written_ * static_cast<int64_t>(1 + plan_.length));
}

}  // namespace odbc2vok::exporter
