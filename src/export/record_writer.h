// The records of a Vok ISAM file: the plan of a record, made once from the
// described columns before any is bound, and the writer that encodes rows by
// that plan and appends them to the file. The writer refers to the query,
// the file and the text converter it is given: all must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/vok_format.h"
#include "export/field_encoders.h"
#include "export/progress.h"
#include "source/query.h"

namespace odbc2vok::source {
class DriverText;
}  // namespace odbc2vok::source

namespace odbc2vok::exporter {

class LayoutBuilder;
class VokFileWriter;

// A column's field type and display width do not change from row to row, so
// the columns with a field, up to the one that reaches the cut-off, with
// their classes and widths, serve every row.
struct PlannedColumn {
  size_t column;     // in the result, from 0
  std::string name;  // the field's
  ColumnClass column_class;
  size_t width;
  bool number_text;  // a decimal as text, which must never be cut
  bool single;       // a single-precision number, read as a float where rounded
  bool date_only;    // a timestamp of dates, told without its time of day
};

struct RecordPlan {
  std::vector<PlannedColumn> columns;
  size_t length = 0;
  // The result columns that are not in the file, in column order: those
  // without a field, those of the skipped class and those past the cut-off.
  std::vector<std::string> omitted;
  // Packed decimals are rounded at their last decimal, not cut.
  bool round_decimals = false;
  // What the query binds and fetches: the planned columns with a class that
  // is written, and of long values what a field holds. No other column's
  // values are ever read.
  source::ColumnReads reads;
};

// Plans the record from the described |columns|, whose text takes up to
// |character_bytes| bytes a character in the job's code page.
RecordPlan PlanRecord(const std::vector<source::DescribedColumn>& columns, int character_bytes,
                      bool round_decimals = false);

// The columns of |plan| with values cut to their field, in column order, as
// "name:count" joined by commas; |cuts| counts them per planned column.
std::string CutSummary(const RecordPlan& plan, const std::vector<int64_t>& cuts);

// Records each planned column in |layout|, as the first row does.
void RecordLayout(const RecordPlan& plan, LayoutBuilder& layout);

// The record count of a file is a signed 32-bit number.
inline constexpr int64_t kMaxRecords = INT32_MAX;

class RecordWriter {
 public:
  // A row past |max_records| fails instead of being written.
  // REQUIRES: |query| reads the columns by |plan|.
  RecordWriter(const RecordPlan& plan, const source::Query& query, source::DriverText& text, VokFileWriter& file,
               int64_t max_records = kMaxRecords);
  // The same, for blocks that the caller fills itself: |values| holds the
  // values of each planned column (nullptr where it is not read).
  RecordWriter(const RecordPlan& plan, std::vector<const source::ColumnValues*> values, source::DriverText& text,
               VokFileWriter& file, int64_t max_records = kMaxRecords);

  // Encodes and writes the first |rows| rows of |block|, each as one record.
  // A value that cannot be encoded, or a write that the file refuses, fails
  // after the records before it; the header follows the first record's
  // encoding, so a first value that fails leaves the file without one. A
  // date whose day number does not fit its field, that is no date of the
  // calendar or whose day number is a NULL date's (30 December 1899), an
  // integer or a decimal longer than its field and a row past the record
  // count's limit fail in the same way.
  void WriteRows(const source::RowBlock& block, size_t rows);

  // Values cut to their field so far, per planned column.
  const std::vector<int64_t>& Cuts() const { return cuts_; }

 private:
  const RecordPlan& plan_;
  // The values of each planned column, where it is read.
  std::vector<const source::ColumnValues*> values_;
  source::DriverText& text_;
  VokFileWriter& file_;
  int64_t max_records_;
  // Room for the marker, and the record behind it, so that each row is one
  // write.
  std::vector<char> record_;
  std::vector<int64_t> cuts_;
  int64_t written_ = 0;
  Progress progress_;
};

}  // namespace odbc2vok::exporter
