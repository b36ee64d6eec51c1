// One result column as the query describes, binds and reads it: what the
// driver said of it, how it is bound, and where its value lives in a row
// block (or, for long data, among the row's long values). Internal to
// src/source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "source/column_binding.h"
#include "source/field_type.h"
#include "source/odbc_headers.h"

namespace odbc2vok::source {

// The binding the column's type decides, and what the driver said of the
// column and where its values live.
struct ResultColumn : ColumnBinding {
  SQLUSMALLINT number = 0;
  std::string name;
  SQLLEN sql_type = 0;
  SQLLEN size = 0;           // S as the driver reported it (0 when not asked)
  bool read = true;          // false: the caller never reads it, so it is neither bound nor read
  bool unsigned_values = false;  // an integer column whose values are unsigned, as the driver said
  bool date_only = false;    // a timestamp binding of a column that holds dates
  size_t offset = 0;         // of the value area in the staging row
  size_t bound_index = 0;    // among the bound columns: its arrays in a row block
  size_t long_index = 0;     // among the long-data columns that are read

  // Bound to a value area, and fetched with its row.
  bool Bound() const { return read && !long_data; }
};

// A value's length/indicator counts by its low 16 bits, as a signed number:
// SQL_NULL_DATA and 0 make the value NULL.
inline int16_t LowIndicator(SQLLEN indicator) { return static_cast<int16_t>(indicator & 0xFFFF); }

}  // namespace odbc2vok::source
