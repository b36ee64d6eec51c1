#include "export/record_writer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/exceptions.h"
#include "export/layout_builder.h"
#include "export/write_filter.h"
#include "source/driver_text.h"

namespace odbc2vok::exporter {

using source::Field;
using source::RowBlock;
using source::RowView;

namespace {

[[noreturn]] void FailPackedDecimal(const Field& field, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  throw Exception("Value " + std::string(text) + " of column " + field.name() +
                  " does not fit a packed decimal field (PD 8.5 holds at most 10 integer digits)");
}

void EncodePackedDecimal(const Field& field, const RowView& row, bool round, bool single, char* out) {
  const double value = field.AsFloat(row);
  if (!FitsPackedDecimal(value)) {
    // Called for its failure alone: NaN and values without a 64-bit integer
    // part raise "Invalid floating point operation" there, which is what the
    // job reports for them; other values pass on to the message below.
    unsigned char area[kPackedDecimalArea];
    FloatToPackedDecimal(value, kPackedDigits, kPackedDecimals, area);
    // The field holds 10 integer digits; storing fewer would change the number.
    FailPackedDecimal(field, value);
  }
  if (!round) {
    EncodePackedField(value, out);
  } else if (!EncodeRoundedPackedField(value, single, out)) {
    FailPackedDecimal(field, value);  // rounded up to an eleventh integer digit
  }
}

// A DAYS field whose day number needs more than its six characters.
[[noreturn]] void FailDays(const PlannedColumn& column, const RowView& row, int64_t row_number) {
  throw Exception("Date " + column.field->DateText(row) + " of column " + column.field->name() + " (row " +
                  std::to_string(row_number) + ") is outside the day numbers a DAYS field holds (" +
                  std::to_string(kFirstDayNumber) + " to " + std::to_string(kLastDayNumber) + ")");
}

// A date the driver gave that no calendar has, such as a month or day of 0.
[[noreturn]] void FailCalendar(const PlannedColumn& column, const RowView& row, int64_t row_number) {
  throw Exception("Date " + column.field->DateText(row) + " of column " + column.field->name() + " (row " +
                  std::to_string(row_number) + ") is not a date of the calendar");
}

// An integer whose digits need more than its field's characters.
[[noreturn]] void FailInteger(const PlannedColumn& column, std::string_view value, int64_t row_number) {
  throw Exception("Number " + std::string(value) + " of column " + column.field->name() + " (row " +
                  std::to_string(row_number) + ") does not fit its field of " + std::to_string(column.width) +
                  " characters");
}

// A decimal number longer than its text field: cut, it would be another number.
[[noreturn]] void FailNumberText(const PlannedColumn& column, std::string_view value, bool cut,
                                 int64_t row_number) {
  throw Exception("Number " + std::string(value) + (cut ? "..." : "") + " of column " + column.field->name() +
                  " (row " + std::to_string(row_number) + ") does not fit its text field of " +
                  std::to_string(column.width) + " characters");
}

// |row|, the result's row |row_number|, into |out|. Every encoder fills its
// whole width, so no byte of the record keeps anything from the row before.
// |cuts| counts, per planned column, the values cut to their field.
[[gnu::hot]] void EncodeRecord(const RecordPlan& plan, const RowView& row, int64_t row_number,
                               source::DriverText& text, source::NumberText& scratch, int64_t* cuts, char* out) {
  for (const PlannedColumn& column : plan.columns) {
    switch (column.column_class) {
      case ColumnClass::kText: {
        const std::string_view value = column.field->TextView(row, scratch);
        // Text the driver itself cut has lost its end already.
        const bool driver_cut = column.field->Cut(row);
        if (column.number_text) {
          // Decimal text is ASCII: a byte a character in every code page.
          if (driver_cut || value.size() > column.width) FailNumberText(column, value, driver_cut, row_number);
        }
        if (!EncodeText(value, column.width, text, out) || driver_cut) ++*cuts;
        break;
      }
      case ColumnClass::kShortNumber:
      case ColumnClass::kNumber:
      case ColumnClass::kLongNumber: {
        const std::string_view value = column.field->TextView(row, scratch);
        if (value.size() > column.width) FailInteger(column, value, row_number);
        EncodeCharacters(value, column.width, out);
        break;
      }
      case ColumnClass::kPackedDecimal:
        EncodePackedDecimal(*column.field, row, plan.round_decimals, column.single, out);
        break;
      case ColumnClass::kDays: {
        int64_t days = 0;
        if (!column.field->Days(row, days)) FailCalendar(column, row, row_number);
        if (!EncodeDays(days, out)) FailDays(column, row, row_number);
        break;
      }
      case ColumnClass::kSkipped:
        break;
    }
    out += column.width;
    ++cuts;
  }
}

}  // namespace

RecordPlan PlanRecord(const source::Query& query, int character_bytes, bool round_decimals) {
  RecordPlan plan;
  plan.round_decimals = round_decimals;
  int next_field = 0;
  for (int i = 0; i < query.ColumnCount(); ++i) {
    const bool has_field = next_field < query.FieldCount() && query.Fields(next_field).number() == i + 1;
    if (!has_field) {
      plan.omitted.push_back(query.ColumnName(i));
      continue;
    }
    const Field& field = query.Fields(next_field++);
    const ColumnClass column_class = ColumnClassOf(field.type());
    if (plan.length >= vok::kRecordCutOff) {
      plan.omitted.push_back(field.name());
      continue;
    }
    if (column_class == ColumnClass::kSkipped) plan.omitted.push_back(field.name());
    const size_t width = ClassWidth(column_class, field.display_width(), character_bytes);
    plan.columns.push_back({&field, column_class, width, field.IsNumberText(), field.IsSinglePrecision()});
    plan.length += width;
  }
  return plan;
}

void RecordLayout(const RecordPlan& plan, LayoutBuilder& layout) {
  for (const PlannedColumn& column : plan.columns) {
    layout.RecordColumn(column.column_class, column.field->name(), static_cast<int>(column.width));
  }
  layout.FinishFirstRow();
}

RecordWriter::RecordWriter(const RecordPlan& plan, source::DriverText& text, WriteFilter& filter,
                           int64_t max_records)
    : plan_(plan),
      text_(text),
      filter_(filter),
      max_records_(max_records),
      record_(1 + std::max(vok::kRecordBufferSize, plan.length)),
      cuts_(plan.columns.size()) {
  record_[0] = static_cast<char>(vok::kRecordMarker);
}

[[gnu::hot]] void RecordWriter::WriteRows(const RowBlock& block, size_t rows) {
  for (size_t index = 0; index < rows; ++index) {
    const int64_t row_number = written_ + static_cast<int64_t>(index) + 1;
    if (row_number > max_records_) {
      throw Exception("The result has more than " + std::to_string(max_records_) +
                      " rows, the most a Vok ISAM file's record count holds");
    }
    EncodeRecord(plan_, RowView{&block, index}, row_number, text_, scratch_, cuts_.data(), record_.data() + 1);
    if (!header_written_) {
      if (plan_.length > vok::kMaxRecordLength) {
        throw Exception("Record length " + std::to_string(plan_.length) +
                        " exceeds the 65535 bytes a Vok ISAM record can hold");
      }
      // The count stays 0 until the pass writes it at the end.
      unsigned char header[vok::kHeaderSize];
      vok::PrepareHeader(header);
      vok::PutInt32(header + vok::kCountOffset, 0);
      vok::PutUInt16(header + vok::kLengthOffset, static_cast<uint16_t>(plan_.length));
      filter_.WriteBuffer(header, vok::kHeaderSize);
      header_written_ = true;
    }
    filter_.WriteBuffer(record_.data(), 1 + plan_.length);
  }
  written_ += static_cast<int64_t>(rows);
  progress_.Update(written_, static_cast<int64_t>(vok::kHeaderSize) +
                                 written_ * static_cast<int64_t>(1 + plan_.length));
}

std::string CutSummary(const RecordPlan& plan, const std::vector<int64_t>& cuts) {
  std::string summary;
  for (size_t i = 0; i < plan.columns.size() && i < cuts.size(); ++i) {
    if (cuts[i] == 0) continue;
    if (!summary.empty()) summary += ",";
    summary += plan.columns[i].field->name() + ":" + std::to_string(cuts[i]);
  }
  return summary;
}

}  // namespace odbc2vok::exporter
