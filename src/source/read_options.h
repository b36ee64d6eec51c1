// What the caller of a query asks of it before it opens: the cursor, how much
// of the long values it reads, and which columns it reads at all. Each says
// what the driver is spared.
#pragma once

#include <cstddef>
#include <functional>

#include "source/field_type.h"

namespace odbc2vok::source {

// Which cursor the statement asks for: the driver's preferred one, or a
// forward-only cursor that reads each row once.
enum class CursorType { kDriverDefault, kForwardOnly };

// How much of the long-data values the caller reads: by default each value
// whole. A value left unread, or read in part, costs the driver's transfer
// only as far as it is read.
struct LongDataUse {
  static constexpr size_t kWhole = static_cast<size_t>(-1);
  // Characters of each memo field's value the caller uses, from its start;
  // the query reads as much of the driver's text as can give them.
  size_t memo_characters = kWhole;
  // False: the values of long binary fields are not read, and read as NULL.
  bool blobs = true;
};

// Which columns the caller reads: by default all. A column it does not read
// is described and has its field, but is neither bound nor fetched, so that
// the driver spends nothing on its values (a BLOB bound into a short buffer
// costs some drivers a copy of the whole value a row).
struct ColumnUse {
  // The field types whose values are read; null: all.
  std::function<bool(FieldType)> reads;
  // The room a field takes in the caller's record; with |cut_off|, the
  // columns read: those with a field, in order, while the room taken before
  // them is below |cut_off|.
  std::function<size_t(FieldType, int display_width)> width;
  size_t cut_off = static_cast<size_t>(-1);
};

}  // namespace odbc2vok::source
