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

void RowBlock::Reset(const std::vector<size_t>& areas, size_t rows, const std::vector<size_t>& long_limits,
                     bool shared) {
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
  memory_.reset();  // the old memory goes before the new is taken
  size_ = long_areas_start_ + rows * long_row_bytes_;
  if (shared) {
    // The deleter keeps the memory, and gives it back when it goes.
    auto memory = std::make_shared<platform::SharedMemory>(size_);
    memory_ = {memory->data(), [memory](unsigned char*) {}};
  } else {
    memory_ = {new unsigned char[size_](), [](unsigned char* memory) { delete[] memory; }};
  }
  this->rows = 0;
  end = false;
  failure = nullptr;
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
