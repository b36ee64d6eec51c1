#include "export/export_pass.h"

#include "common/exceptions.h"
#include "common/vok_format.h"
#include "export/helper_writer.h"
#include "export/layout_builder.h"
#include "export/record_writer.h"
#include "export/write_filter.h"
#include "platform/code_page.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "source/driver_text.h"
#include "source/query.h"
#include "source/watchdog.h"

namespace odbc2vok::exporter {

using source::DriverText;
using source::Query;

namespace {

[[noreturn]] void FailCompletion(const std::string& output_path, const std::string& reason) {
  throw WriteError("Cannot complete file \"" + platform::FullPath(output_path) +
                                "\". " + reason);
}

// Every row written here, block by block: a failed fetch is raised by the
// move past the rows before it, once they are written.
WriteOutcome WriteHere(Query& query, const RecordPlan& plan, DriverText& text, WriteFilter& filter,
                       platform::FileStream& file) {
  WriteOutcome outcome;
  {
    RecordWriter writer(plan, text, filter);
    for (; !query.Eof(); query.NextBlock()) writer.WriteRows(query.CurrentBlock(), query.CurrentBlock().rows);
    outcome.cuts = writer.Cuts();
  }
  outcome.replaced = text.Replaced();
  outcome.flushed = filter.Flush();
  if (!outcome.flushed) outcome.refusal = file.LastErrorText();
  return outcome;
}

// Every row written by |helper| while this process fetches the next block.
WriteOutcome WriteOnHelper(Query& query, HelperWriter& helper) {
  try {
    for (; !query.Eof(); query.NextBlock()) helper.Hand(query);
  } catch (...) {
    // A failed fetch waits for the rows handed over before it; a failure of
    // the helper's, which came on an earlier row, takes its place.
    helper.Finish();
    throw;
  }
  return helper.Finish();
}

}  // namespace

// The pass: plan the record on the first row, encode and write each row, then
// finish: the layout keys, the last block and the record count.
void RunExportPass(Query& query, const std::string& output_path, const std::string& statement_text,
                   const std::string& setup_path, DriverText& text, const ValueChoices& values) {
  platform::FileStream file(output_path);
  unsigned char count[vok::kCountSize];
  {
    WriteFilter filter(&file);
    query.SetSQLText(statement_text);
    // A memo field keeps its first characters, at most one a byte of its
    // width; long binary fields are not exported.
    query.SetMemoWidth(values.memo_width);
    source::LongDataUse long_data;
    long_data.memo_characters =
        ClassWidth(ColumnClass::kText, values.memo_width, platform::MaxCharacterBytes(text.CodePage()));
    long_data.blobs = false;
    query.SetLongDataUse(long_data);
    // Only what reaches the record is bound and fetched: no value of a
    // skipped column or of one past the cut-off is ever read.
    const int character_bytes = platform::MaxCharacterBytes(text.CodePage());
    source::ColumnUse columns;
    columns.reads = [](source::FieldType type) { return ColumnClassOf(type) != ColumnClass::kSkipped; };
    columns.width = [character_bytes](source::FieldType type, int display_width) {
      return ClassWidth(ColumnClassOf(type), display_width, character_bytes);
    };
    columns.cut_off = vok::kRecordCutOff;
    query.SetColumnUse(columns);
    // Where a helper may write the records, it must see the blocks, a ring
    // of them.
    const bool helper_possible = HelperWriter::Possible();
    if (helper_possible) {
      query.SetBlockAllocator(HelperWriter::SharedBlockMemory);
      query.SetBlockCount(HelperWriter::RingBlocks);
    }
    query.Open();

    // The layout describes the records, so an empty result has none; the
    // columns that no record would hold are named all the same.
    const RecordPlan plan = PlanRecord(query, platform::MaxCharacterBytes(text.CodePage()), values.round_decimals);
    LayoutBuilder layout;
    if (!query.Eof()) RecordLayout(plan, layout);

    // A result of more than one block is written by a helper where one can
    // run beside this process; it has ended when the helper object has gone.
    WriteOutcome outcome;
    HelperWriter helper;
    bool helped = false;
    if (helper_possible && HelperWriter::Suits(query)) {
      // The helper is a copy of this process, which must have no other thread
      // then: the watchdog's rests while the copy is made.
      source::Watchdog::Pause pause(query.watchdog());
      helped = helper.Start(output_path, query, plan, text, filter, file);
    }
    if (helped) {
      outcome = WriteOnHelper(query, helper);
    } else {
      outcome = WriteHere(query, plan, text, filter, file);
    }

    vok::PutInt32(count, static_cast<int32_t>(query.RecordCount()));
    // The plan names its columns by the query's fields, which go with the close.
    const std::string cut = CutSummary(plan, outcome.cuts);
    query.Close();
    layout.WriteDescriptors(setup_path, {outcome.replaced, plan.omitted, text.CodePage(), cut});
    // The last block must reach the file before the count is written, and a
    // refusal must fail the job rather than leave a short file behind.
    if (!outcome.flushed) FailCompletion(output_path, outcome.refusal);
  }

  if (file.Seek(vok::kCountOffset) != static_cast<int64_t>(vok::kCountOffset) ||
      file.Write(count, vok::kCountSize) != vok::kCountSize) {
    FailCompletion(output_path, file.LastErrorText());
  }
  std::string error;
  if (!file.Close(error)) FailCompletion(output_path, error);
}

}  // namespace odbc2vok::exporter
