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

void EncodePackedDecimal(const Field& field, const RowView& row, char* out) {
  const double value = field.AsFloat(row);
  if (!FitsPackedDecimal(value)) {
    // Called for its failure alone: NaN and values without a 64-bit integer
    // part raise "Invalid floating point operation" there, which is what the
    // job reports for them; other values pass on to the message below.
    unsigned char area[kPackedDecimalArea];
    FloatToPackedDecimal(value, kPackedDigits, kPackedDecimals, area);
    // The field holds 10 integer digits; storing fewer would change the number.
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    throw Exception("Value " + std::string(text) + " of column " + field.name() +
                    " does not fit a packed decimal field (PD 8.5 holds at most 10 integer digits)");
  }
  EncodePackedField(value, out);
}

// |row| into |out|. Every encoder fills its whole width, so no byte of the
// record keeps anything from the row before.
[[gnu::hot]] void EncodeRecord(const RecordPlan& plan, const RowView& row, source::DriverText& text,
                               source::NumberText& scratch, char* out) {
  for (const PlannedColumn& column : plan.columns) {
    switch (column.column_class) {
      case ColumnClass::kText:
        EncodeText(column.field->TextView(row, scratch), column.width, text, out);
        break;
      case ColumnClass::kShortNumber:
      case ColumnClass::kNumber:
        EncodeCharacters(column.field->TextView(row, scratch), column.width, out);
        break;
      case ColumnClass::kPackedDecimal:
        EncodePackedDecimal(*column.field, row, out);
        break;
      case ColumnClass::kDays:
        EncodeDays(column.field->AsDateTime(row), out);
        break;
      case ColumnClass::kSkipped:
        break;
    }
    out += column.width;
  }
}

}  // namespace

RecordPlan PlanRecord(const source::Query& query, int character_bytes, LayoutBuilder& layout) {
  RecordPlan plan;
  for (int i = 0; i < query.FieldCount() && plan.length < vok::kRecordCutOff; ++i) {
    const Field& field = query.Fields(i);
    const ColumnClass column_class = ColumnClassOf(field.type());
    const size_t width = ClassWidth(column_class, field.display_width(), character_bytes);
    plan.columns.push_back({&field, column_class, width});
    layout.RecordColumn(column_class, field.name(), static_cast<int>(width));
    plan.length += width;
  }
  layout.FinishFirstRow();
  return plan;
}

RecordWriter::RecordWriter(const RecordPlan& plan, source::DriverText& text, WriteFilter& filter)
    : plan_(plan), text_(text), filter_(filter), record_(1 + std::max(vok::kRecordBufferSize, plan.length)) {
  record_[0] = static_cast<char>(vok::kRecordMarker);
}

[[gnu::hot]] void RecordWriter::WriteRows(const RowBlock& block, size_t rows) {
  for (size_t index = 0; index < rows; ++index) {
    EncodeRecord(plan_, RowView{&block, index}, text_, scratch_, record_.data() + 1);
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

}  // namespace odbc2vok::exporter
