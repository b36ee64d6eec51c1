#include "source/row_block.h"

#include <algorithm>
#include <cstring>

namespace odbc2vok::source {

void RowBlock::Reset(const std::vector<size_t>& areas, size_t rows, size_t long_values) {
  capacity_ = rows;
  long_count_ = long_values;
  columns_.clear();
  size_t start = 0;
  for (size_t area : areas) {
    columns_.push_back({start, area});
    start += area * rows;
  }
  values_.assign(start, 0);
  indicators_.assign(areas.size() * rows, 0);
  long_values_.assign(rows * long_values, std::string());
  this->rows = 0;
  end = false;
  failure = nullptr;
}

void RowBlock::Release() {
  *this = RowBlock();
}

void RowBlock::Clear() {
  std::fill(values_.begin(), values_.end(), static_cast<unsigned char>(0));
  // Clearing keeps each value's memory, so that a long value of the next
  // fill reuses it.
  for (std::string& value : long_values_) value.clear();
  rows = 0;
  end = false;
  failure = nullptr;
}

}  // namespace odbc2vok::source
