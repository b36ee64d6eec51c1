// The fetcher: the rows of an executed statement into row blocks, a block
// a call or a row a call, and each row's long values after it.
#include "source/fetcher.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "source/errors.h"
#include "source/statement.h"

namespace odbc2vok::source {

namespace {

// A fetch that failed, and whose driver did not say why, must not pass for
// the end of the result.
[[noreturn]] void FailFetchWithoutRecord(int64_t row, SQLRETURN result) {
  throw OdbcError("Fetching row " + std::to_string(row) + " failed without a diagnostic record (return code " +
                  std::to_string(result) + ")");
}

}  // namespace

// -----------------------------------------------------------------------------
// The fill of a row block, and the block-a-call path: the driver writes a
// whole block of rows into the block's arrays in one fetch.

static_assert(sizeof(LengthIndicator) == sizeof(SQLLEN), "a row block's indicators are the driver's");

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

void Fetcher::StartBlocks() {
  blocks_ = false;
  if (!plan_.blocks) return;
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
      // Binding every column anew for each block is work a driver need not
      // do: MariaDB's sets its whole result binding up again at the next
      // fetch.
      if (!copied_ &&
          statement_.TrySetPointerAttribute(SQL_ATTR_ROW_BIND_OFFSET_PTR, &bind_offset_) == SQL_SUCCESS) {
        offsets_ = Offsets::kUntried;
      }
      return;
    }
    statement_.TrySetPointerAttribute(SQL_ATTR_ROWS_FETCHED_PTR, nullptr);  // unchecked: the block size decides
    statement_.TrySetPointerAttribute(SQL_ATTR_ROW_STATUS_PTR, nullptr);
  }
  if (size != SQL_ERROR) {
    statement_.Require(statement_.TrySetPointerAttribute(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1)),
                       "SQLSetStmtAttr");
  }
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
  // The value areas are not cleared, and keep the bytes of an earlier fill:
  // a driver writes text with its terminating zero, where the reading of a
  // value stops, and every other value it writes whole.
  PlaceBinding(block);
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
  if (copied_) {
    CopyFromTemplate(block, rows);
  } else if (bound_to_ == template_ && rows > 0) {
    if (offsets_ == Offsets::kUntried) CheckOffsetHonoured(block);
    if (offsets_ == Offsets::kHonoured && !RowsArrived(block)) {
      throw OdbcError("Fetching row " + std::to_string(first_row) +
                      " failed: the driver did not write the rows where the bind offset placed them");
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

namespace {

// What the template's indicators hold before the first fill through an
// offset, and a block's first indicator before each: a value that no driver
// writes (a length is not negative, and the negative ones a driver writes
// are small). A driver writes the indicator of every row it delivers, so
// that they tell where it wrote.
constexpr LengthIndicator kUnwritten = static_cast<LengthIndicator>(~static_cast<uintptr_t>(0) / 255 * 0xA5);

// Where a column's first value and its first indicator lie in a block.
size_t ValueAt(RowBlock& block, const ResultColumn& column) {
  return static_cast<size_t>(block.Value(column.bound_index, 0) - block.Memory());
}
size_t IndicatorAt(RowBlock& block, const ResultColumn& column) {
  return static_cast<size_t>(reinterpret_cast<unsigned char*>(block.Indicator(column.bound_index, 0)) -
                             block.Memory());
}

}  // namespace

void Fetcher::PlaceBinding(RowBlock& block) {
  if (copied_) {
    // The driver fills the template, and the rows are copied to the block
    // once fetched.
    if (bound_to_ != template_) BindBlockLayout(template_, block);
    return;
  }
  const std::ptrdiff_t distance = template_ != nullptr ? block.Memory() - template_ : 0;
  // A driver may read the offset as a 32-bit number, as older ones declare it.
  if (offsets_ != Offsets::kRefused && distance > 0 && distance <= INT32_MAX) {
    if (bound_to_ != template_) {
      BindBlockLayout(template_, block);
      if (offsets_ == Offsets::kUntried) {
        for (const ResultColumn& column : columns_) {
          if (!column.Bound()) continue;
          auto* indicators = reinterpret_cast<LengthIndicator*>(template_ + IndicatorAt(block, column));
          std::fill(indicators, indicators + block.Capacity(), kUnwritten);
        }
      }
    }
    bind_offset_ = static_cast<SQLLEN>(distance);
    if (offsets_ == Offsets::kHonoured && first_bound_ != nullptr) {
      std::memcpy(block.Indicator(first_bound_->bound_index, 0), &kUnwritten, sizeof kUnwritten);
    }
    return;
  }
  bind_offset_ = 0;
  if (bound_to_ != block.Memory()) BindBlockLayout(block.Memory(), block);
}

void Fetcher::BindBlockLayout(unsigned char* memory, RowBlock& block) {
  for (const ResultColumn& column : columns_) {
    if (!column.Bound()) continue;
    if (first_bound_ == nullptr) first_bound_ = &column;
    statement_.BindCol(column.number, column.c_type, memory + ValueAt(block, column), column.buffer_length,
                       reinterpret_cast<SQLLEN*>(memory + IndicatorAt(block, column)));
  }
  bound_to_ = memory;
}

void Fetcher::CheckOffsetHonoured(RowBlock& block) {
  bool moved = false;
  for (const ResultColumn& column : columns_) {
    if (!column.Bound()) continue;
    const auto* indicators = reinterpret_cast<const LengthIndicator*>(template_ + IndicatorAt(block, column));
    moved |= std::any_of(indicators, indicators + block.Capacity(),
                         [](LengthIndicator indicator) { return indicator != kUnwritten; });
  }
  if (!moved) {
    offsets_ = Offsets::kHonoured;
    return;
  }
  // The driver took the offset but wrote where the columns are bound: the
  // rows move to the block, and each block is bound itself from then on.
  CopyFromTemplate(block, block.Capacity());
  offsets_ = Offsets::kRefused;
  bind_offset_ = 0;
}

void Fetcher::CopyFromTemplate(RowBlock& block, size_t rows) {
  for (const ResultColumn& column : columns_) {
    if (!column.Bound()) continue;
    std::memcpy(block.Value(column.bound_index, 0), template_ + ValueAt(block, column), column.area * rows);
    std::memcpy(block.Indicator(column.bound_index, 0), template_ + IndicatorAt(block, column),
                sizeof(LengthIndicator) * rows);
  }
}

bool Fetcher::RowsArrived(RowBlock& block) const {
  if (first_bound_ == nullptr) return true;  // no column is bound: the rows hold no values
  LengthIndicator first;
  std::memcpy(&first, block.Indicator(first_bound_->bound_index, 0), sizeof first);
  return first != kUnwritten;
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

// -----------------------------------------------------------------------------
// The row-a-call path: each row is fetched into one staging row, to which
// the columns are bound, and copied into its block, where a GUID becomes its
// text; its long values are read after it.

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
  // The staging row starts each fetch cleared: a row's value areas are
  // copied whole, and must not carry bytes of the row before. (A result of
  // long-data columns alone has none.)
  if (!staging_.empty()) std::memset(staging_.data(), 0, staging_.size());
  ++fetched_;
  ReadLongData(block, row);
  ++block.rows;
  return true;
}

// -----------------------------------------------------------------------------
// The long values of a fetched row, read with SQLGetData in pieces, each as
// far as the caller uses it.

namespace {

constexpr SQLLEN kLongDataPiece = 8192;

}  // namespace

void Fetcher::ReadLongData(RowBlock& block, size_t row) {
  for (const ResultColumn& column : columns_) {
    if (!column.read || !column.long_data) continue;
    const size_t limit = plan_.long_limits[column.long_index];
    if (limit == 0) continue;  // a value the caller does not read
    // Unchecked: the columns are bound again before the next fetch.
    if (plan_.unbind_for_long_data) {
      statement_.TryUnbind();
      bound_ = false;
    }
    if (!forward_only_) statement_.SetPosition();
    ReadLongValue(column, limit, block, row);
  }
}

// Reads |column|'s value in the current row into the block's |row|, in
// pieces, up to |limit| bytes.
void Fetcher::ReadLongValue(const ResultColumn& column, size_t limit, RowBlock& block, size_t row) {
  const bool text = column.c_type == SQL_C_CHAR;
  char piece[kLongDataPiece];
  size_t read = 0;
  while (read < limit) {
    // What a piece can hold: the buffer, less the terminating zero of text.
    const size_t want = std::min(limit - read, static_cast<size_t>(text ? kLongDataPiece - 1 : kLongDataPiece));
    const SQLLEN buffer = static_cast<SQLLEN>(want + (text ? 1 : 0));
    std::memset(piece, 0, static_cast<size_t>(buffer));
    SQLLEN length = 0;
    if (!statement_.GetData(column.number, column.c_type, piece, buffer, &length)) break;  // nothing more
    if (length == SQL_NO_TOTAL || (length > 0 && static_cast<size_t>(length) > want)) {
      // More follows; a driver that cannot tell how much sends it all the same.
      block.AppendLongValue(row, column.long_index, piece, want);
      read += want;
      continue;
    }
    if (length > 0) block.AppendLongValue(row, column.long_index, piece, static_cast<size_t>(length));
    break;
  }
}

}  // namespace odbc2vok::source
