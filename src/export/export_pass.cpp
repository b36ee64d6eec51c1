#include "export/export_pass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "export/field_encoders.h"
#include "export/layout_builder.h"
#include "export/progress.h"
#include "common/vok_format.h"
#include "export/write_filter.h"
#include "platform/code_page.h"
#include "common/exceptions.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "source/query.h"

namespace odbc2vok::exporter {

using source::DriverText;
using source::Field;
using source::NumberText;
using source::Query;
using source::RowBlock;
using source::RowView;

namespace {

[[noreturn]] void FailCompletion(const std::string& output_path, const std::string& reason) {
  throw WriteError("Cannot complete file \"" + platform::FullPath(output_path) +
                                "\". " + reason);
}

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

// A column's field type and display width do not change from row to row, so
// the columns of the first row, up to the one that reaches the cut-off, with
// their classes and widths, serve every row.
struct PlannedColumn {
  const Field* field;
  ColumnClass column_class;
  size_t width;
};

struct RecordPlan {
  std::vector<PlannedColumn> columns;
  size_t length = 0;
};

// Plans the record from the query's fields and records each planned column
// in |layout|. REQUIRES: the query is open.
RecordPlan PlanRecord(const Query& query, int character_bytes, LayoutBuilder& layout) {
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

// |row| into |out|. Every encoder fills its whole width, so no byte of the
// record keeps anything from the row before.
[[gnu::hot]] void EncodeRecord(const RecordPlan& plan, const RowView& row, DriverText& text,
                               NumberText& scratch, char* out) {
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

// The pass: plan the record on the first row, encode and write each row, then
// finish: the layout keys, the last block and the record count.
[[gnu::hot]] void RunExportPass(Query& query, const std::string& output_path,
                                const std::string& statement_text, const std::string& setup_path,
                                DriverText& text) {
  unsigned char header[vok::kHeaderSize];
  vok::PrepareHeader(header);

  platform::FileStream file(output_path);
  {
    WriteFilter filter(&file);
    query.SetSQLText(statement_text);
    // A memo field keeps its first characters, at most one a byte of its
    // width; long binary fields are not exported.
    source::LongDataUse long_data;
    long_data.memo_characters =
        ClassWidth(ColumnClass::kText, source::kMemoDisplayWidth, platform::MaxCharacterBytes(text.CodePage()));
    long_data.blobs = false;
    query.SetLongDataUse(long_data);
    query.Open();

    LayoutBuilder layout;
    RecordPlan plan;
    if (!query.Eof()) plan = PlanRecord(query, platform::MaxCharacterBytes(text.CodePage()), layout);
    // The marker and the record behind it, so that each row is one write.
    std::vector<char> record(1 + std::max(vok::kRecordBufferSize, plan.length));
    record[0] = static_cast<char>(vok::kRecordMarker);
    NumberText scratch;

    // Block by block: a failed fetch is raised by the move past the rows
    // before it, once they are written.
    bool first_row = true;
    int64_t written = 0;
    Progress progress;
    for (; !query.Eof(); query.NextBlock()) {
      const RowBlock& block = query.CurrentBlock();
      for (size_t index = 0; index < block.rows; ++index) {
        EncodeRecord(plan, RowView{&block, index}, text, scratch, record.data() + 1);
        if (first_row) {
          // The header follows the first record's encoding: a value that
          // fails there leaves the file without one.
          if (plan.length > vok::kMaxRecordLength) {
            throw Exception("Record length " + std::to_string(plan.length) +
                            " exceeds the 65535 bytes a Vok ISAM record can hold");
          }
          vok::PutInt32(header + vok::kCountOffset, 0);
          vok::PutUInt16(header + vok::kLengthOffset, static_cast<uint16_t>(plan.length));
          filter.WriteBuffer(header, vok::kHeaderSize);
          first_row = false;
        }
        filter.WriteBuffer(record.data(), 1 + plan.length);
      }
      written += static_cast<int64_t>(block.rows);
      progress.Update(written, static_cast<int64_t>(vok::kHeaderSize) + written * static_cast<int64_t>(1 + plan.length));
    }

    vok::PutInt32(header + vok::kCountOffset, static_cast<int32_t>(query.RecordCount()));
    query.Close();
    layout.WriteDescriptors(setup_path, text.Replaced());

    // The last block must reach the file before the count is written, and a
    // refusal must fail the job rather than leave a short file behind.
    if (!filter.Flush()) FailCompletion(output_path, file.LastErrorText());
  }

  if (file.Seek(0) != 0 ||
      file.Write(header + vok::kCountOffset, vok::kCountSize) != vok::kCountSize) {
    FailCompletion(output_path, file.LastErrorText());
  }
  std::string error;
  if (!file.Close(error)) FailCompletion(output_path, error);
}

}  // namespace odbc2vok::exporter
