// How a result column is bound: the C type its values are fetched as, the
// field type the export sees, and the room a value takes, decided from the
// column's SQL type and display size alone. One table of rules, which the
// query and the fetch baseline of the benchmark both follow. Internal to
// src/source and the benchmark.
#pragma once

#include <cstddef>

#include "source/driver_info.h"
#include "source/field_type.h"
#include "source/odbc_headers.h"

namespace odbc2vok::source {

struct ColumnBinding {
  SQLSMALLINT c_type = SQL_C_DEFAULT;
  FieldType field_type = FieldType::kUnknown;
  bool has_field = false;    // false: bound, but no field of the export
  int field_size = 0;
  int display_width = 0;     // of the field, in characters
  SQLLEN buffer_length = 0;  // what the driver may write for one value
  bool long_data = false;    // read with SQLGetData after each fetch, not bound
  bool guid = false;         // a GUID structure to be turned into its text
  bool number_text = false;  // a decimal number as text
  // Bytes a bound value takes in a row image: at least the buffer length.
  size_t area = 0;
  // True when a block fetch lays the values out |area| bytes apart, as the
  // row block keeps them; false where the driver decides the size (the
  // default type) or the value is rewritten in place (a GUID), which only
  // the row-by-row fetch can serve.
  bool block_fetchable = false;
};

// True for the character and decimal types, whose values are text as long
// as their display size.
bool HasCharacterSize(SQLLEN sql_type);

// True for the SQL types whose values have a size of their own (numbers,
// dates, times and timestamps): their display size is not asked.
bool HasFixedSize(SQLLEN sql_type);

// What the job asks of the columns it binds.
struct BindingChoices {
  // BIGINT columns are 64-bit integer fields; without it they get no field.
  bool long_numbers = false;
};

// The binding of a column of |sql_type| with display size |size| (0 when not
// asked), |unsigned_values| as the driver said, on the driver |driver| whose
// text takes up to |character_bytes| bytes a character.
ColumnBinding BindingFor(SQLLEN sql_type, SQLLEN size, bool unsigned_values, const DriverInfo& driver,
                         int character_bytes, const BindingChoices& choices);

// True for the SQL types of integer fields.
bool IsIntegerType(SQLLEN sql_type);

}  // namespace odbc2vok::source
