// The field type of a result column: what the database layer makes of the
// column's SQL type, and what the export classifies the column by.
#pragma once

namespace odbc2vok::source {

enum class FieldType {
  kUnknown,
  kString,    // character and decimal columns, and GUIDs, as text
  kSmallint,  // 16-bit integers
  kInteger,   // 32-bit integers
  kLargeint,  // 64-bit integers, where the job asks for them
  kBoolean,
  kFloat,     // floating-point numbers
  kDate,
  kTime,
  kDateTime,
  kBytes,     // fixed-length binary
  kVarBytes,  // variable-length binary
  kBlob,      // long binary
  kLongText,  // text too long to bind, read as long data
  kMemo,      // long text
};

// The display width a memo column is described with. The export makes every
// memo field as wide as the job asks, whatever the description says.
inline constexpr int kMemoDisplayWidth = 10;

}  // namespace odbc2vok::source
