// The row-a-call path: each row is fetched into one staging row, to which
// the columns are bound, and copied into its block, where a GUID becomes its
// text; its long values are read after it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "source/fetcher.h"
#include "source/statement.h"

namespace odbc2vok::source {

namespace {

std::string GuidText(const SQLGUID& guid) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return text;
}

// Turns a GUID column's structure, as fetched into |value|, into its text.
void WriteGuidText(const ResultColumn& column, unsigned char* value, SQLLEN indicator) {
  const int16_t low = LowIndicator(indicator);
  if (low == SQL_NULL_DATA || low == 0) return;
  SQLGUID guid;
  std::memcpy(&guid, value, sizeof guid);
  const std::string text = GuidText(guid);
  std::memset(value, 0, column.area);
  std::memcpy(value, text.data(), std::min(text.size(), column.area - 1));
}

}  // namespace

void Fetcher::BindStaging() {
  for (const ResultColumn& column : columns_) {
    if (!column.Bound()) continue;
    statement_.BindCol(column.number, column.c_type, staging_.data() + column.offset, column.buffer_length,
                       &staging_indicators_[column.bound_index]);
  }
  bound_ = true;
}

bool Fetcher::FetchRow(RowBlock& block, bool first_of_block) {
  if (!bound_) BindStaging();
  const int64_t row_number = fetched_ + 1;
  // Rows are asked for by their absolute number, so that a scrollable cursor
  // delivers each row once whatever the driver does with its position; a
  // forward-only cursor can only go on. A driver that sees deletions keeps
  // its position meaningful, so within a block, and at the start of a later
  // block when no long data moved the cursor, it is asked for the next row.
  SQLSMALLINT orientation = SQL_FETCH_ABSOLUTE;
  SQLLEN offset = static_cast<SQLLEN>(row_number);
  if (forward_only_) {
    orientation = SQL_FETCH_NEXT;
  } else if (first_of_block) {
    if (blocks_filled_ > 0 && deletions_seen_ && plan_.long_limits.empty() && !end_reported_) {
      orientation = SQL_FETCH_NEXT;
    }
  } else if (deletions_seen_) {
    orientation = SQL_FETCH_NEXT;
  }
  if (orientation == SQL_FETCH_NEXT) offset = 0;

  const SQLRETURN result = Fetch(orientation, offset);
  if (result == SQL_NO_DATA) {
    end_reported_ = true;
    return false;
  }
  // A refused fetch must not pass for the end of the result: report the
  // driver's reasons, or say that it gave none.
  if (!statement_.Check(result)) FailFetchWithoutRecord(row_number, result);

  const size_t row = block.rows;
  for (const ResultColumn& column : columns_) {
    if (!column.Bound()) continue;
    unsigned char* value = block.Value(column.bound_index, row);
    const SQLLEN indicator = staging_indicators_[column.bound_index];
    std::memcpy(value, staging_.data() + column.offset, column.area);
    *block.Indicator(column.bound_index, row) = indicator;
    if (column.guid) WriteGuidText(column, value, indicator);
  }
  // The staging row starts each fetch cleared, as a block does. (A result
  // of long-data columns alone has none.)
  if (!staging_.empty()) std::memset(staging_.data(), 0, staging_.size());
  ++fetched_;
  ReadLongData(block, row);
  ++block.rows;
  return true;
}

}  // namespace odbc2vok::source
