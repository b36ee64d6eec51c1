// How the rows of a described result are fetched: a block a call or a row a
// call, how many rows a block holds, how much of each long value is read, and
// whether the columns must be unbound before it is. Decided from the columns,
// the driver's facts and the caller's use alone, without a call to the
// driver. Internal to src/source.
#pragma once

#include <cstddef>
#include <vector>

#include "source/read_options.h"
#include "source/result_column.h"

namespace odbc2vok::source {

// What the driver and the opened statement offer.
struct DriverFacts {
  bool version3 = false;      // an ODBC 3 driver
  bool forward_only = false;  // the statement's cursor
  // SQLGetData reads a column before the last bound one (SQL_GD_ANY_COLUMN).
  bool reads_any_column = false;
  int character_bytes = 1;    // of the driver's widest character
};

struct FetchPlan {
  // Rows arrive a block a fetch call, where the driver grants the block
  // size; else one a call.
  bool blocks = false;
  size_t rows_per_block = 0;
  // The columns are unbound before long data is read, and bound again
  // before the next fetch.
  bool unbind_for_long_data = false;
  std::vector<size_t> areas;        // of the bound columns, in order
  std::vector<size_t> long_limits;  // bytes read of each long column's value: 0 none, kUnbounded all
};

// True when |column| is long data that the caller reads.
bool ReadsLongData(const ResultColumn& column);
bool ReadsLongData(const std::vector<ResultColumn>& columns);

FetchPlan PlanFetch(const std::vector<ResultColumn>& columns, const DriverFacts& driver, const LongDataUse& use);

}  // namespace odbc2vok::source
