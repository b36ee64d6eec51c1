#include "source/fetch_plan.h"

#include <algorithm>

#include "source/odbc_headers.h"
#include "source/row_block.h"

namespace odbc2vok::source {

namespace {

// Rows in one row block, fetched in one call where the driver fetches blocks
// and one call a row where it does not. Blocks hold as many rows as fit in
// about kBlockBytes, at most kMaxBlockRows and at least kMinBlockRows where
// that many fit, so that wide rows keep memory small and narrow ones take
// few calls. Whole long values, which may be of any size, keep blocks at
// kMinBlockRows.
constexpr size_t kMinBlockRows = 20;
constexpr size_t kMaxBlockRows = 500;
constexpr size_t kBlockBytes = 256 * 1024;

size_t LongDataLimit(const ResultColumn& column, const LongDataUse& use, int character_bytes) {
  if (!ReadsLongData(column)) return 0;
  if (column.field_type != FieldType::kMemo || use.memo_field_bytes == LongDataUse::kWhole) {
    return RowBlock::kUnbounded;
  }
  // A memo value is read as far as its field can reach, a character for each
  // of the field's bytes, in the driver's widest characters, with room to
  // spare: a character of the job's code page may be composed of several of
  // the driver's (1258 composes a letter and its marks), and a value cut
  // inside a character must not show the cut where the field still has room.
  // The room also decides which values count as cut: one that fills it goes
  // on past it, and blanks past the field's end are no cut.
  return (use.memo_field_bytes + 1) * 4 * static_cast<size_t>(character_bytes);
}

size_t BlockRows(const FetchPlan& plan) {
  size_t row_bytes = plan.areas.size() * sizeof(SQLLEN);
  for (size_t area : plan.areas) row_bytes += area;
  for (size_t limit : plan.long_limits) {
    if (limit == RowBlock::kUnbounded) return kMinBlockRows;
    row_bytes += limit;
  }
  // The budget holds for wide rows too: at least one row, and the minimum
  // only where it fits.
  const size_t fitting = kBlockBytes / std::max<size_t>(row_bytes, 1);
  return std::clamp(fitting, std::min(kMinBlockRows, std::max<size_t>(fitting, 1)), kMaxBlockRows);
}

}  // namespace

bool ReadsLongData(const ResultColumn& column) {
  return column.read && column.long_data;
}

bool ReadsLongData(const std::vector<ResultColumn>& columns) {
  return std::any_of(columns.begin(), columns.end(),
                     [&](const ResultColumn& column) { return ReadsLongData(column); });
}

FetchPlan PlanFetch(const std::vector<ResultColumn>& columns, const DriverFacts& driver, const LongDataUse& use) {
  FetchPlan plan;
  for (const ResultColumn& column : columns) {
    if (!column.read) continue;
    if (column.long_data) {
      plan.long_limits.push_back(LongDataLimit(column, use, driver.character_bytes));
    } else {
      plan.areas.push_back(column.area);
    }
  }
  plan.rows_per_block = BlockRows(plan);

  const bool reads_long_data = ReadsLongData(columns);
  // A driver may read unbound columns only after the last bound one: then
  // the columns are unbound before long data is read.
  if (reads_long_data && !driver.reads_any_column) {
    SQLUSMALLINT last_bound = 0;
    for (const ResultColumn& column : columns) {
      if (column.Bound()) last_bound = column.number;
    }
    for (const ResultColumn& column : columns) {
      if (ReadsLongData(column) && column.number < last_bound) plan.unbind_for_long_data = true;
    }
  }

  // Blocks are fetched on a forward-only cursor of an ODBC 3 driver, when no
  // long data is read after each fetch: positioning on a row of a block to
  // read its long data costs some drivers a walk through the whole result
  // (MariaDB's seeks its rows from the first), whether or not they offer it.
  // The driver lays a block's values out by its own element sizes, which
  // must be the areas of the row block.
  plan.blocks = driver.forward_only && driver.version3 && !reads_long_data &&
                std::none_of(columns.begin(), columns.end(),
                             [](const ResultColumn& column) { return column.Bound() && !column.block_fetchable; });
  return plan;
}

}  // namespace odbc2vok::source
