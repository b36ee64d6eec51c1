// The plan of a Vok ISAM file's record, made once from the described columns
// before any is bound: which columns have a field, of which class and width,
// which the query reads, and which the file leaves out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "export/field_encoders.h"
#include "setup/settings.h"
#include "source/query.h"

namespace odbc2vok::exporter {

// What the job asks of the values it writes.
struct ValueChoices {
  // Packed decimals from the decimal the double stands for, rounded at the
  // fifth decimal, not cut from its binary value.
  bool round_decimals = false;
  // Characters of a memo field.
  int memo_width = setup::kDefaultMemoWidth;
};

// A column's field type and display width do not change from row to row, so
// the columns with a field, up to the one that reaches the cut-off, with
// their classes and widths, serve every row.
struct PlannedColumn {
  size_t column;     // in the result, from 0
  std::string name;  // the field's
  ColumnClass column_class;
  size_t width;      // of the field, in bytes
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
                      const ValueChoices& values = {});

}  // namespace odbc2vok::exporter
