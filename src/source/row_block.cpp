#include "source/row_block.h"

#include <algorithm>
#include <cstring>

#include "platform/shared_memory.h"

namespace odbc2vok::source {

namespace {

// Each array starts on a boundary that suits any value a driver writes.
constexpr size_t kAlignment = 16;

size_t Aligned(size_t offset) { return (offset + kAlignment - 1) / kAlignment * kAlignment; }

}  // namespace

void RowBlock::Lay(const std::vector<size_t>& areas, size_t rows, const std::vector<size_t>& long_limits) {
  capacity_ = rows;
  long_count_ = long_limits.size();
  long_limits_ = long_limits;
  columns_.clear();
  size_t start = 0;
  for (size_t area : areas) {
    columns_.push_back({start, area});
    start = Aligned(start + area * rows);
  }
  indicators_start_ = start;
  long_sizes_start_ = Aligned(indicators_start_ + areas.size() * rows * sizeof(LengthIndicator));
  long_areas_start_ = long_sizes_start_;
  long_row_bytes_ = 0;
  long_offsets_.clear();
  long_strings_.clear();
  const bool bounded = std::none_of(long_limits.begin(), long_limits.end(),
                                    [](size_t limit) { return limit == kUnbounded; });
  if (bounded) {
    for (size_t limit : long_limits) {
      long_offsets_.push_back(long_row_bytes_);
      long_row_bytes_ += limit;
    }
    long_areas_start_ = Aligned(long_sizes_start_ + rows * long_count_ * sizeof(size_t));
  } else {
    long_strings_.assign(rows * long_count_, std::string());
  }
  size_ = long_areas_start_ + rows * long_row_bytes_;
  this->rows = 0;
  end = false;
  failure = nullptr;
}

size_t RowBlock::SizeOf(const std::vector<size_t>& areas, size_t rows, const std::vector<size_t>& long_limits) {
  RowBlock block;
  block.Lay(areas, rows, long_limits);
  return block.size_;
}

unsigned char* RowBlock::ResetAll(std::vector<RowBlock>& blocks, size_t count, const std::vector<size_t>& areas,
                                  size_t rows, const std::vector<size_t>& long_limits, bool shared) {
  blocks.clear();  // the old memory goes before the new is taken
  blocks.resize(count);
  for (RowBlock& block : blocks) block.Lay(areas, rows, long_limits);
  const size_t stride = Aligned(std::max<size_t>(SizeOf(areas, rows, long_limits), 1));
  const size_t bytes = stride * (count + 1);
  std::shared_ptr<unsigned char> memory;
  if (shared) {
    auto pages = std::make_shared<platform::SharedMemory>(bytes);
    memory = std::shared_ptr<unsigned char>(pages, pages->data());
  } else {
    // The template is left as it comes: only its indicators are written,
    // to check where a driver that takes a bind offset writes.
    memory = std::shared_ptr<unsigned char>(new unsigned char[bytes], std::default_delete<unsigned char[]>());
    std::memset(memory.get() + stride, 0, bytes - stride);
  }
  for (size_t i = 0; i < count; ++i) {
    blocks[i].memory_ = std::shared_ptr<unsigned char>(memory, memory.get() + stride * (i + 1));
  }
  return memory.get();
}

void RowBlock::Release() {
  *this = RowBlock();
}

void RowBlock::Clear() {
  // The sizes of bounded long values lie in the memory; unbounded values
  // keep theirs in their strings, and the memory has no room for sizes.
  if (memory_.get() != nullptr && long_strings_.empty()) {
    std::memset(memory_.get() + long_sizes_start_, 0, capacity_ * long_count_ * sizeof(size_t));
  }
  // Clearing keeps each value's memory, so that a long value of the next
  // fill reuses it.
  for (std::string& value : long_strings_) value.clear();
  rows = 0;
  end = false;
  failure = nullptr;
}

std::string_view RowBlock::LongValue(size_t row, size_t index) const {
  if (!long_strings_.empty()) return long_strings_[row * long_count_ + index];
  return std::string_view(reinterpret_cast<const char*>(LongArea(row, index)), *LongSize(row, index));
}

void RowBlock::AppendLongValue(size_t row, size_t index, const char* bytes, size_t size) {
  if (!long_strings_.empty()) {
    long_strings_[row * long_count_ + index].append(bytes, size);
    return;
  }
  size_t& filled = *LongSize(row, index);
  const size_t taken = std::min(size, long_limits_[index] - filled);
  if (taken == 0) return;
  std::memcpy(LongArea(row, index) + filled, bytes, taken);
  filled += taken;
}

}  // namespace odbc2vok::source
