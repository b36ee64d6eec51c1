// The rows of one fetch block, column by column: each bound column has an
// array of value areas and an array of length/indicators, which is the layout
// a block fetch with column-wise binding writes into, so that a block of rows
// arrives without a copy. Each row also holds its long-data values. A block
// records how its fill ended: with the driver's end of data, with a failure
// after its rows, or with neither when more rows may follow. Owned by the
// query; its rows stay valid until it is filled again or released.
#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "source/odbc_headers.h"

namespace odbc2vok::source {

class RowBlock {
 public:
  // Room for |rows| rows of bound columns whose value areas take |areas|
  // bytes each, and of |long_values| long-data values each.
  void Reset(const std::vector<size_t>& areas, size_t rows, size_t long_values);
  // Gives the memory back.
  void Release();
  // Empties the block for its next fill: no rows, the value areas zeroed
  // (a driver writes only the bytes of a value, and a row must not show the
  // rest of the one before), the long values emptied.
  void Clear();

  size_t Capacity() const { return capacity_; }

  unsigned char* Value(size_t column, size_t row) {
    return values_.data() + columns_[column].start + row * columns_[column].area;
  }
  const unsigned char* Value(size_t column, size_t row) const {
    return values_.data() + columns_[column].start + row * columns_[column].area;
  }
  SQLLEN* Indicator(size_t column, size_t row) { return indicators_.data() + column * capacity_ + row; }
  SQLLEN IndicatorOf(size_t column, size_t row) const { return indicators_[column * capacity_ + row]; }
  std::string& LongValue(size_t row, size_t index) { return long_values_[row * long_count_ + index]; }
  const std::string& LongValue(size_t row, size_t index) const { return long_values_[row * long_count_ + index]; }

  // How the last fill ended.
  size_t rows = 0;                // rows delivered
  bool end = false;               // the driver reported the end of the result
  std::exception_ptr failure;     // raised once the rows before it are read

 private:
  struct Column {
    size_t start = 0;  // of the column's array of value areas
    size_t area = 0;
  };
  size_t capacity_ = 0;
  size_t long_count_ = 0;
  std::vector<Column> columns_;
  std::vector<unsigned char> values_;
  std::vector<SQLLEN> indicators_;
  std::vector<std::string> long_values_;  // [row * long_count_ + index]
};

}  // namespace odbc2vok::source
