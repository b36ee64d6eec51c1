// The records of a Vok ISAM file: the writer encodes the rows of a block by
// the record's plan, each as one record, and appends them to the file,
// counting the values cut and showing its progress. It refers to the plan,
// the query, the file and the text converter it is given: all must outlive
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/vok_format.h"
#include "export/record_plan.h"
#include "export/progress.h"
#include "source/query.h"

namespace odbc2vok::source {
class DriverText;
}  // namespace odbc2vok::source

namespace odbc2vok::exporter {

class VokFileWriter;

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
  // after the records before it; the header goes in with the first
  // record, so a first value that fails leaves the file without one. A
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
  // The records of a batch of rows, each behind its marker's byte, so that
  // a batch is one write: a write for each record cost nearly as much as the
  // encoding of one of its fields.
  size_t batch_rows_;
  std::vector<char> records_;
  std::vector<int64_t> cuts_;
  int64_t written_ = 0;
  Progress progress_;
};

}  // namespace odbc2vok::exporter
