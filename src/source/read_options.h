// What the caller of a query decides before it reads: the cursor, which
// columns are bound and fetched, and how much of the long values is read.
// Each says what the driver is spared.
#pragma once

#include <cstddef>
#include <vector>

namespace odbc2vok::source {

// Which cursor the statement asks for: the driver's preferred one, or a
// forward-only cursor that reads each row once.
enum class CursorType { kDriverDefault, kForwardOnly };

// How much of the long-data values the caller reads: by default each value
// whole. A value left unread, or read in part, costs the driver's transfer
// only as far as it is read.
struct LongDataUse {
  static constexpr size_t kWhole = static_cast<size_t>(-1);
  // The bytes of the field that each memo value fills, from its start; the
  // query reads as much of the driver's text as can fill them.
  size_t memo_field_bytes = kWhole;
};

// Where the query keeps its row blocks, which it fills in turn: a block
// stays as it was filled until the others have been filled after it, for a
// reader elsewhere. By default two blocks in memory of this process alone.
struct BlockStorage {
  // In memory that a process started after the blocks were taken sees.
  bool shared = false;
  // As many blocks as these bytes hold, from two to |most_blocks|; 0: two.
  // One more block's room goes to the template of their layout: shared
  // blocks are filled there and copied, and of blocks of this process alone
  // only the template's indicators are written, where the driver takes a
  // bind offset.
  size_t ring_bytes = 0;
  size_t most_blocks = 2;
};

// The columns the caller reads, decided from their description: a column it
// does not read is neither bound nor fetched, so that the driver spends
// nothing on its values (a BLOB bound into a short buffer costs some drivers
// a copy of the whole value a row), and it has no values to read.
struct ColumnReads {
  std::vector<bool> columns;  // one a result column, in column order
  LongDataUse long_data;
};

}  // namespace odbc2vok::source
