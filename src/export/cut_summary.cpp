/*
 * Pairs counts with names by position and leaves out zeros, so a result with nothing cut gives an
 * empty string.
 */
#include "export/cut_summary.h"

#include "export/record_plan.h"

namespace odbc2vok::exporter {

std::string CutSummary(const RecordPlan& plan, const std::vector<int64_t>& cuts) {
  std::string summary;
  for (size_t i = 0; i < plan.columns.size() && i < cuts.size(); ++i) {
    if (cuts[i] == 0) continue;
    if (!summary.empty()) summary += ",";
    summary += plan.columns[i].name + ":" + std::to_string(cuts[i]);
  }
  return summary;
}

}  // namespace odbc2vok::exporter
