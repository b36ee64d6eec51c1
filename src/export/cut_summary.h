// The cut of [data]: the columns whose values were cut to their field, and
// how many of each, for a person who checks what the file lost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace odbc2vok::exporter {

struct RecordPlan;

// The columns of |plan| with values cut to their field, in column order, as
// "name:count" joined by commas; |cuts| counts them per planned column.
std::string CutSummary(const RecordPlan& plan, const std::vector<int64_t>& cuts);

}  // namespace odbc2vok::exporter
