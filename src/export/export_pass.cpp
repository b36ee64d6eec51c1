#include "export/export_pass.h"

#include "export/layout_builder.h"
#include "export/record_writer.h"
#include "export/vok_file_writer.h"
#include "platform/code_page.h"
#include "source/driver_text.h"
#include "source/query.h"

namespace odbc2vok::exporter {

using source::DriverText;
using source::Query;

// The pass: describe the result and plan the record, read the planned
// columns, encode and write each row block by block, then finish: the last
// block, the record count and the layout keys. A failed fetch is raised by
// the move past the rows before it, once they are written.
ExportResult RunExportPass(Query& query, const std::string& output_path, const std::string& statement_text,
                           DriverText& text, const ValueChoices& values, const Interruption& interruption) {
  VokFileWriter file(output_path);
  query.SetSQLText(statement_text);
  query.SetMemoWidth(values.memo_width);
  query.Describe();
  interruption();
  // The plan decides every column's use before any is bound: only what
  // reaches the record is bound and fetched, and no value of a skipped
  // column or of one past the cut-off is ever read.
  const RecordPlan plan =
      PlanRecord(query.Columns(), platform::MaxCharacterBytes(text.CodePage()), values.round_decimals);
  query.Read(plan.reads);
  interruption();

  // The layout describes the records, so an empty result has none; the
  // columns that no record would hold are named all the same.
  LayoutBuilder layout;
  if (!query.Eof()) RecordLayout(plan, layout);

  std::vector<int64_t> cuts;
  {
    RecordWriter writer(plan, query, text, file);
    for (; !query.Eof(); query.NextBlock()) {
      writer.WriteRows(query.CurrentBlock(), query.CurrentBlock().rows);
      interruption();
    }
    cuts = writer.Cuts();
  }
  const bool flushed = file.Flush();

  ExportResult result;
  result.rows = query.RecordCount();
  result.form = layout.Form();
  result.cut = CutSummary(plan, cuts);
  result.omitted = plan.omitted;
  result.replaced = text.Replaced();
  query.Close();
  // The last block must reach the file before the count is written, and a
  // refusal must fail the job rather than leave a short file behind.
  if (!flushed) file.FailCompletion(file.Refusal());
  file.Finish(result.rows);
  result.keys = layout.Keys({result.replaced, result.omitted, text.CodePage(), result.cut});
  return result;
}

}  // namespace odbc2vok::exporter
