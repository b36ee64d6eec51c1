// The long values of a fetched row, read with SQLGetData in pieces, each as
// far as the caller uses it.
#include <algorithm>
#include <cstring>

#include "source/fetcher.h"
#include "source/statement.h"

namespace odbc2vok::source {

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
