#include "export/export_pass.h"

#include "export/cut_summary.h"
#include "export/helper_writer.h"
#include "export/layout_builder.h"
#include "export/record_plan.h"
#include "export/record_writer.h"
#include "export/vok_file_writer.h"
#include "platform/code_page.h"
#include "source/driver_text.h"
#include "source/query.h"

namespace odbc2vok::exporter {

using source::DriverText;
using source::Query;

namespace {

// Every row written here, block by block: a failed fetch is raised by the
// move past the rows before it, once they are written.
WriteOutcome WriteHere(Query& query, const RecordPlan& plan, DriverText& text, VokFileWriter& file,
                       const std::function<void()>& interruption) {
  WriteOutcome outcome;
  {
    RecordWriter writer(plan, query, text, file);
    for (; !query.Eof(); query.NextBlock()) {
      writer.WriteRows(query.CurrentBlock(), query.CurrentBlock().rows);
      interruption();
    }
    outcome.cuts = writer.Cuts();
  }
  outcome.replaced = text.Replaced();
  outcome.flushed = file.Flush();
  if (!outcome.flushed) outcome.refusal = file.Refusal();
  return outcome;
}

// Every row written by |helper| while this process fetches the next block.
WriteOutcome WriteOnHelper(Query& query, HelperWriter& helper, const std::function<void()>& interruption) {
  try {
    for (; !query.Eof(); query.NextBlock()) {
      helper.Hand(query);
      interruption();
    }
  } catch (...) {
    // A failed fetch waits for the rows handed over before it; a failure of
    // the helper's, which came on an earlier row, takes its place.
    helper.Finish();
    throw;
  }
  return helper.Finish();
}

}  // namespace

// The pass: describe the result and plan the record, read the planned
// columns, encode and write each row, then finish: the layout keys, the last
// block and the record count.
ExportResult RunExportPass(Query& query, const std::string& output_path, const std::string& statement_text,
                           DriverText& text, const ValueChoices& values, const PassHooks& hooks) {
  VokFileWriter file(output_path);
  query.SetSQLText(statement_text);
  // Where a helper may write the records, it must see the blocks, a ring
  // of them.
  const bool helper_can_run = HelperWriter::CanRun();
  if (helper_can_run) query.SetBlockStorage(HelperWriter::Storage());
  query.Describe();
  hooks.interruption();
  // The plan decides every column's use before any is bound: only what
  // reaches the record is bound and fetched, and no value of a skipped
  // column or of one past the cut-off is ever read.
  const RecordPlan plan =
      PlanRecord(query.Columns(), platform::MaxCharacterBytes(text.CodePage()), values);
  query.Read(plan.reads);
  hooks.interruption();

  // The layout describes the records, so an empty result has none; the
  // columns that no record would hold are named all the same.
  LayoutBuilder layout;
  if (!query.Eof()) layout.RecordColumns(plan);

  // A result of more than one block is written by a helper where one can
  // run beside this process; it has ended when the helper object has gone.
  // The statement closes while the helper ends, since a driver that stored
  // the whole result frees it meanwhile, and neither needs the other by then.
  WriteOutcome outcome;
  {
    HelperWriter helper;
    bool helped = false;
    if (helper_can_run && HelperWriter::IsWorthStarting(query)) {
      helped = hooks.alone([&] { return helper.Start(output_path, query, plan, text, file); });
    }
    outcome = helped ? WriteOnHelper(query, helper, hooks.interruption)
                     : WriteHere(query, plan, text, file, hooks.interruption);
    query.Close();
  }

  ExportResult result;
  result.rows = query.RecordCount();
  result.form = layout.Form();
  result.cut = CutSummary(plan, outcome.cuts);
  result.omitted = plan.omitted;
  result.replaced = outcome.replaced;
  // The last block must reach the file before the count is written, and a
  // refusal must fail the job rather than leave a short file behind.
  if (!outcome.flushed) file.FailCompletion(outcome.refusal);
  file.Finish(result.rows);
  result.keys = layout.Keys({result.replaced, result.omitted, text.CodePage(), result.cut});
  return result;
}

}  // namespace odbc2vok::exporter
