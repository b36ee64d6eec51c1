// The export pass: runs the job's statement on its query and writes every row
// as one record of a Vok ISAM file, then the layout keys into [data] of the
// setup file and the record count into the file. Returns when both are
// complete; raises the failure otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source/field_type.h"

namespace odbc2vok::source {
class DriverText;
class Query;
}  // namespace odbc2vok::source

namespace odbc2vok::exporter {

// What the job asks of the values it writes.
struct ValueChoices {
  // Packed decimals from the decimal the double stands for, rounded at the
  // fifth decimal, not cut from its binary value.
  bool round_decimals = false;
  // Characters of a memo field.
  int memo_width = source::kMemoDisplayWidth;
};

// What a completed export wrote, as [data] tells it: for a person who
// watches the job.
struct ExportResult {
  int64_t rows = 0;
  std::string form;                  // "C 10,2*N 11"; empty without records
  std::string cut;                   // as [data] cut
  std::vector<std::string> omitted;  // the result columns not in the file
  int64_t replaced = 0;              // characters written as '?'
};

// REQUIRES: the query's connection is open and its cursor settings are chosen;
// |text| is the one the connection converts with.
ExportResult RunExportPass(source::Query& query, const std::string& output_path, const std::string& statement_text,
                   const std::string& setup_path, source::DriverText& text, const ValueChoices& values = {});

}  // namespace odbc2vok::exporter
