// A query opened and walked row by row, as the tests look at what the
// database layer delivers: the export reads a block at a time, the tests a
// row at a time over the same blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "source/column_values.h"
#include "source/query.h"
#include "source/read_options.h"

namespace testing_support {

class QueryRows {
 public:
  // The rows of |query|, which Read has read, from the first row of its
  // current block.
  explicit QueryRows(odbc2vok::source::Query& query) : query_(&query) {}

  const odbc2vok::source::Query& query() const { return *query_; }
  bool Eof() const { return query_->Eof(); }
  // The current row. At the end the last row stays current.
  odbc2vok::source::RowView Row() const { return {&query_->CurrentBlock(), row_}; }
  // To the next row: within the block, else the first of the next block. A
  // failed fetch fails the move onto its first row.
  void Next();
  // Moves to the end and gives the rows passed, the current one included.
  int64_t Walk();

 private:
  odbc2vok::source::Query* query_;
  size_t row_ = 0;
};

// Describes |query| and reads the columns |reads| names (every one when
// empty), of the long values what |use| says: by default every column, each
// long value whole.
QueryRows OpenRows(odbc2vok::source::Query& query, const odbc2vok::source::LongDataUse& use = {},
                   std::vector<bool> reads = {});

}  // namespace testing_support
