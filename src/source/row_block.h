// The rows of one fetch block. The driver writes each row into the staging
// image that the columns are bound to; Keep copies it into a slot of the
// block, so that the rows fetched so far stay readable while the next one
// arrives. Each slot also holds the row's long-data values. Owned by the
// query; a row stays valid until its slot is fetched into again or the block
// is released.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace odbc2vok::source {

class RowBlock {
 public:
  // Room for |rows| rows of |row_size| bytes and |long_values| long-data
  // values each, all empty.
  void Reset(size_t row_size, size_t rows, size_t long_values);
  // Gives the memory back.
  void Release();

  // The image the columns are bound to.
  unsigned char* Staging() { return staging_.data(); }
  // Copies the staging image into |slot| and clears it for the next row.
  void Keep(size_t slot);

  const unsigned char* Row(size_t slot) const { return rows_.data() + slot * row_size_; }
  std::string& LongValue(size_t slot, size_t index) { return long_values_[slot][index]; }
  const std::string& LongValue(size_t slot, size_t index) const { return long_values_[slot][index]; }

 private:
  size_t row_size_ = 0;
  std::vector<unsigned char> staging_;
  std::vector<unsigned char> rows_;
  std::vector<std::vector<std::string>> long_values_;  // [slot][long column]
};

}  // namespace odbc2vok::source
