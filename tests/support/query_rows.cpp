/*
 * Opens a query and steps through its blocks one row at a time, fetching the next block only when
 * the current one is used up.
 */
#include "support/query_rows.h"

#include <utility>

namespace testing_support {

void QueryRows::Next() {
  if (query_->Eof()) return;
  if (row_ + 1 < query_->CurrentBlock().rows) {
    ++row_;
    return;
  }
  query_->NextBlock();
  if (!query_->Eof()) row_ = 0;
}

int64_t QueryRows::Walk() {
  int64_t rows = 0;
  for (; !Eof(); Next()) ++rows;
  return rows;
}

QueryRows OpenRows(odbc2vok::source::Query& query, const odbc2vok::source::LongDataUse& use, std::vector<bool> reads) {
  query.Describe();
  // Needs Describe first: the column count sizes the default.
  if (reads.empty()) reads.assign(query.Columns().size(), true);
  query.Read(odbc2vok::source::ColumnReads{std::move(reads), use});
  return QueryRows(query);
}

}  // namespace testing_support
