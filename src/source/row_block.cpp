#include "source/row_block.h"

#include <cstring>

namespace odbc2vok::source {

void RowBlock::Reset(size_t row_size, size_t rows, size_t long_values) {
  row_size_ = row_size;
  staging_.assign(row_size, 0);
  rows_.assign(row_size * rows, 0);
  long_values_.assign(rows, std::vector<std::string>(long_values));
}

void RowBlock::Release() {
  staging_ = {};
  rows_ = {};
  long_values_ = {};
}

void RowBlock::Keep(size_t slot) {
  // A result of long-data columns alone has no row image at all.
  if (row_size_ == 0) return;
  std::memcpy(rows_.data() + slot * row_size_, staging_.data(), row_size_);
  std::memset(staging_.data(), 0, row_size_);
}

}  // namespace odbc2vok::source
