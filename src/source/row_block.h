// The rows of one fetch block, column by column: each bound column has an
// array of value areas and an array of length/indicators, which is the layout
// a block fetch with column-wise binding writes into, so that a block of rows
// arrives without a copy. Each row also holds its long-data values: in areas
// of their own where the reader bounds them, else as long as they come. A
// block records how its fill ended: with the driver's end of data, with a
// failure after its rows, or with neither when more rows may follow. Owned by
// the query; its rows stay valid until it is filled again or released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>


namespace odbc2vok::source {

// A value's length/indicator as the driver writes it: a number as wide as a
// pointer (the driver's SQLLEN), so that a block fetch writes the array.
using LengthIndicator = std::intptr_t;

class RowBlock {
 public:
  RowBlock() = default;
  // A copy would share the memory: blocks move.
  RowBlock(const RowBlock&) = delete;
  RowBlock& operator=(const RowBlock&) = delete;
  RowBlock(RowBlock&&) = default;
  RowBlock& operator=(RowBlock&&) = default;

  // A long value that may be of any size.
  static constexpr size_t kUnbounded = static_cast<size_t>(-1);

  // The bytes a block takes with room for |rows| rows of bound columns
  // whose value areas take |areas| bytes each, and of long-data values of at
  // most |long_limits| bytes each (kUnbounded: any size).
  static size_t SizeOf(const std::vector<size_t>& areas, size_t rows, const std::vector<size_t>& long_limits);
  // Makes |blocks| |count| blocks with that room, laid out alike in one
  // piece of memory (one that a process started after it sees, where
  // |shared|), behind a template of the same layout: columns bound to the
  // template reach each block by its distance from the template, a bind
  // offset, or the fetch fills the template and copies the rows over.
  // Returns the template.
  static unsigned char* ResetAll(std::vector<RowBlock>& blocks, size_t count, const std::vector<size_t>& areas,
                                 size_t rows, const std::vector<size_t>& long_limits, bool shared);
  // Gives the memory back.
  void Release();
  // Empties the block for its next fill: no rows, the long values emptied.
  void Clear();

  size_t Capacity() const { return capacity_; }
  // Its memory, and the bytes of it.
  unsigned char* Memory() { return memory_.get(); }
  size_t Size() const { return size_; }
  // True when every value of the block lies in the memory it was given,
  // where another process that shares it sees each fill: no long value is
  // unbounded.
  bool InItsMemory() const { return long_strings_.empty(); }

  unsigned char* Value(size_t column, size_t row) {
    return memory_.get() + columns_[column].start + row * columns_[column].area;
  }
  const unsigned char* Value(size_t column, size_t row) const {
    return memory_.get() + columns_[column].start + row * columns_[column].area;
  }
  LengthIndicator* Indicator(size_t column, size_t row) { return Indicators() + column * capacity_ + row; }
  LengthIndicator IndicatorOf(size_t column, size_t row) const { return Indicators()[column * capacity_ + row]; }

  std::string_view LongValue(size_t row, size_t index) const;
  // Appends to a long value; a bounded one keeps no more than its limit.
  void AppendLongValue(size_t row, size_t index, const char* bytes, size_t size);
  // True when a bounded long value filled its limit: the reader stopped
  // there, and the value may go on.
  bool LongValueAtLimit(size_t row, size_t index) const {
    return long_strings_.empty() && *LongSize(row, index) >= long_limits_[index];
  }

  // How the last fill ended.
  size_t rows = 0;                // rows delivered
  bool end = false;               // the driver reported the end of the result
  std::exception_ptr failure;     // raised once the rows before it are read

 private:
  struct Column {
    size_t start = 0;  // of the column's array of value areas
    size_t area = 0;
  };
  // Sets the layout of the memory for this room; takes no memory.
  void Lay(const std::vector<size_t>& areas, size_t rows, const std::vector<size_t>& long_limits);
  // Within the memory, which the block owns whether or not it is const.
  LengthIndicator* Indicators() const { return reinterpret_cast<LengthIndicator*>(memory_.get() + indicators_start_); }
  size_t* LongSize(size_t row, size_t index) const {
    return reinterpret_cast<size_t*>(memory_.get() + long_sizes_start_) + row * long_count_ + index;
  }
  unsigned char* LongArea(size_t row, size_t index) const {
    return memory_.get() + long_areas_start_ + row * long_row_bytes_ + long_offsets_[index];
  }

  size_t capacity_ = 0;
  size_t long_count_ = 0;
  std::vector<Column> columns_;
  // Its part of the blocks' memory, zero-filled when taken, at an address
  // that stays put, given back with the last block: the value areas, the
  // indicators, the sizes of the bounded long values, their areas.
  std::shared_ptr<unsigned char> memory_;
  size_t size_ = 0;
  size_t indicators_start_ = 0;
  size_t long_sizes_start_ = 0;
  size_t long_areas_start_ = 0;
  size_t long_row_bytes_ = 0;
  std::vector<size_t> long_limits_;
  std::vector<size_t> long_offsets_;       // of each bounded long value within its row's areas
  std::vector<std::string> long_strings_;  // [row * long_count_ + index], where any is unbounded
};

}  // namespace odbc2vok::source
