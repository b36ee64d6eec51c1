// The fill of a row block, and the block-a-call path: the driver writes a
// whole block of rows into the block's arrays in one fetch.
#include <algorithm>
#include <string>

#include "source/errors.h"
#include "source/fetcher.h"
#include "source/statement.h"

namespace odbc2vok::source {

static_assert(sizeof(LengthIndicator) == sizeof(SQLLEN), "a row block's indicators are the driver's");

void FailFetchWithoutRecord(int64_t row, SQLRETURN result) {
  throw OdbcError("Fetching row " + std::to_string(row) + " failed without a diagnostic record (return code " +
                  std::to_string(result) + ")");
}

Fetcher::Fetcher(Statement& statement, const std::vector<ResultColumn>& columns, const FetchPlan& plan,
                 bool forward_only, bool deletions_seen)
    : statement_(statement),
      columns_(columns),
      plan_(plan),
      forward_only_(forward_only),
      deletions_seen_(deletions_seen) {
  size_t staging_bytes = 0;
  for (size_t area : plan.areas) staging_bytes += area;
  staging_.assign(staging_bytes, 0);
  staging_indicators_.assign(plan.areas.size(), 0);
}

bool Fetcher::StartBlocks() {
  blocks_ = false;
  if (!plan_.blocks) return false;
  // A driver that takes another block size than the one asked (01S02) has
  // set it all the same: one row a call is asked for again, and must be
  // granted, since the rows would overrun the staging row otherwise.
  const SQLRETURN size =
      statement_.TrySetPointerAttribute(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(plan_.rows_per_block));
  if (size == SQL_SUCCESS) {
    row_status_.assign(plan_.rows_per_block, SQL_ROW_NOROW);
    if (Succeeded(statement_.TrySetPointerAttribute(SQL_ATTR_ROWS_FETCHED_PTR, &rows_fetched_)) &&
        Succeeded(statement_.TrySetPointerAttribute(SQL_ATTR_ROW_STATUS_PTR, row_status_.data()))) {
      blocks_ = true;
      return true;
    }
    statement_.TrySetPointerAttribute(SQL_ATTR_ROWS_FETCHED_PTR, nullptr);  // unchecked: the block size decides
    statement_.TrySetPointerAttribute(SQL_ATTR_ROW_STATUS_PTR, nullptr);
  }
  if (size != SQL_ERROR) {
    statement_.Require(statement_.TrySetPointerAttribute(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1)),
                       "SQLSetStmtAttr");
  }
  return false;
}

void Fetcher::Fill(RowBlock& block) {
  block.Clear();
  try {
    if (blocks_) {
      FetchRowset(block);
    } else {
      for (size_t row = 0; row < block.Capacity() && !block.end; ++row) {
        if (!FetchRow(block, row == 0)) block.end = true;
      }
    }
    if (block.end) AccountForFurtherResults();
  } catch (...) {
    block.failure = std::current_exception();
  }
  ++blocks_filled_;
}

// The rows of one result are exported, so the statement's end is only the
// end once every further result is accounted for: an error the statement
// reports after its rows (a procedure's failure after its SELECT) fails the
// export as a failed fetch does, and a further result with columns, whose
// rows would be lost, fails it too. The counts of statements without
// columns are passed over.
void Fetcher::AccountForFurtherResults() {
  while (statement_.MoreResults()) {
    if (statement_.NumResultCols() > 0) {
      throw DatabaseError("The statement returned a second result set; only one can be exported");
    }
  }
}

// One fetch call delivers the block. A row whose status is an error fails
// where it stands: the rows before it are delivered, the failure after them.
void Fetcher::FetchRowset(RowBlock& block) {
  // The value areas keep the bytes of the block's last fill: a driver writes
  // text with its terminating zero, where the reading of a value stops, and
  // every other value it writes whole.
  for (const ResultColumn& column : columns_) {
    if (!column.Bound()) continue;
    statement_.BindCol(column.number, column.c_type, block.Value(column.bound_index, 0), column.buffer_length,
                       reinterpret_cast<SQLLEN*>(block.Indicator(column.bound_index, 0)));
  }
  const int64_t first_row = fetched_ + 1;
  rows_fetched_ = 0;
  std::fill(row_status_.begin(), row_status_.end(), static_cast<SQLUSMALLINT>(SQL_ROW_NOROW));
  const SQLRETURN result = Fetch(SQL_FETCH_NEXT, 0);
  if (result == SQL_NO_DATA) {
    end_reported_ = true;
    block.end = true;
    return;
  }
  if (!statement_.Check(result)) FailFetchWithoutRecord(first_row, result);
  const size_t delivered = std::min<size_t>(rows_fetched_, block.Capacity());
  size_t rows = 0;
  std::exception_ptr row_failure;
  for (; rows < delivered; ++rows) {
    const SQLUSMALLINT status = row_status_[rows];
    if (status == SQL_ROW_NOROW) break;
    if (status == SQL_ROW_ERROR) {
      // The reasons stand on the statement until its next call.
      try {
        statement_.RaiseDiagnostics();
        FailFetchWithoutRecord(first_row + static_cast<int64_t>(rows), result);
      } catch (...) {
        row_failure = std::current_exception();
      }
      break;
    }
  }
  // A success without a row must not pass for the end of the result.
  if (rows == 0 && !row_failure) {
    throw OdbcError("Fetching row " + std::to_string(first_row) +
                    " failed: the driver reported success but delivered no row");
  }
  // Long-data columns, if any, are ones the caller does not read; GUID
  // columns are never fetched in blocks.
  block.rows = rows;
  fetched_ += static_cast<int64_t>(rows);
  if (row_failure) std::rethrow_exception(row_failure);
}

SQLRETURN Fetcher::Fetch(SQLSMALLINT orientation, SQLLEN offset) {
  if (!fetch_without_scroll_) {
    const SQLRETURN result = statement_.FetchScroll(orientation, offset);
    if (result != SQL_ERROR || fetched_ > 0) return result;
    // A driver without SQLFetchScroll says so (IM001) on the first call; it
    // can still go forward, with SQLFetch. Any other refusal is raised from
    // the records read here, as the caller's check would raise it.
    const std::vector<DiagnosticRecord> records = statement_.Diagnostics();
    if (!FunctionMissing(records)) {
      RaiseRecords(records);
      FailFetchWithoutRecord(1, result);
    }
    if (orientation != SQL_FETCH_NEXT) {
      throw DatabaseError("The driver cannot fetch from a scrollable cursor: it does not offer SQLFetchScroll");
    }
    fetch_without_scroll_ = true;
  }
  return statement_.Fetch();
}

}  // namespace odbc2vok::source
