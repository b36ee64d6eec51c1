// The export pass: runs the job's statement on its query and writes every row
// as one record of a Vok ISAM file, then the record count into the file.
// Returns, with the layout keys for [data] of the setup file, when the file
// is complete; raises the failure otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "export/record_plan.h"

namespace odbc2vok::source {
class DriverText;
class Query;
}  // namespace odbc2vok::source

namespace odbc2vok::exporter {

// What a completed export wrote, as [data] tells it: for a person who
// watches the job.
struct ExportResult {
  int64_t rows = 0;
  std::string form;                  // "C 10,2*N 11"; empty without records
  std::string cut;                   // as [data] cut
  std::vector<std::string> omitted;  // the result columns not in the file
  int64_t replaced = 0;              // characters written as '?'
  // The keys of [data] and their values, in the order they are written.
  std::vector<std::pair<std::string, std::string>> keys;
};

// What the job around the pass does for it.
struct PassHooks {
  // Called after each step of the pass that may take long (the execute, a
  // block of rows): raises the failure that ends the export early.
  std::function<void()> interruption = [] {};
  // Runs |start| while the process runs no thread of the job's but the
  // caller's, and gives its result: the helper is a copy of the process,
  // which must find no lock held by a thread it does not have.
  std::function<bool(const std::function<bool()>& start)> alone = [](const std::function<bool()>& start) {
    return start();
  };
};

// REQUIRES: the query's connection is open and its cursor settings are chosen;
// |text| is the one the connection converts with.
ExportResult RunExportPass(source::Query& query, const std::string& output_path, const std::string& statement_text,
                           source::DriverText& text, const ValueChoices& values, const PassHooks& hooks);

}  // namespace odbc2vok::exporter
