#include "source/column_binding.h"

#include <algorithm>
#include <optional>

namespace odbc2vok::source {

namespace {

// Character columns longer than this are read as long data.
constexpr SQLLEN kLongCharacterLimit = 8192;

// How much room a value takes.
enum class Room {
  kFixed,       // |fixed| bytes
  kSizePlusOne, // the display size and a terminating zero
  kCharacters,  // the display size in the driver's widest characters, and a zero
  kGuid,        // the size of the text form {8-4-4-4-12} and a zero
  kLong,        // none: read as long data
};

// One row per SQL type: the C type its values are fetched as, the field the
// export sees, the room a value takes (|fixed| bytes for Room::kFixed), the
// field's display width in characters (0: its size, for text), and whether
// a block fetch lays its values out as the row block keeps them (false where
// the driver decides the size, or the value is rewritten in place).
struct Rule {
  SQLSMALLINT sql_type;
  SQLSMALLINT c_type;
  FieldType field_type;
  Room room;
  SQLLEN fixed;
  int display_width;
  bool block;
};

// The date code of ODBC 2 drivers, which carries a date and a time.
constexpr SQLSMALLINT kOdbc2Date = 9;

constexpr Rule kRules[] = {
    {SQL_CHAR, SQL_C_CHAR, FieldType::kString, Room::kCharacters, 0, 0, true},
    {SQL_VARCHAR, SQL_C_CHAR, FieldType::kString, Room::kCharacters, 0, 0, true},
    {SQL_WCHAR, SQL_C_CHAR, FieldType::kString, Room::kCharacters, 0, 0, true},
    {SQL_WVARCHAR, SQL_C_CHAR, FieldType::kString, Room::kCharacters, 0, 0, true},
    {SQL_NUMERIC, SQL_C_CHAR, FieldType::kString, Room::kCharacters, 0, 0, true},
    {SQL_DECIMAL, SQL_C_CHAR, FieldType::kString, Room::kCharacters, 0, 0, true},
    {SQL_GUID, SQL_C_GUID, FieldType::kString, Room::kGuid, 0, 0, false},
    {SQL_SMALLINT, SQL_C_SHORT, FieldType::kSmallint, Room::kFixed, sizeof(SQLSMALLINT), 10, true},
    {SQL_TINYINT, SQL_C_SHORT, FieldType::kSmallint, Room::kFixed, sizeof(SQLSMALLINT), 10, true},
    {SQL_INTEGER, SQL_C_LONG, FieldType::kInteger, Room::kFixed, sizeof(SQLINTEGER), 10, true},
    // Where the job asks for 64-bit integers; otherwise BIGINT is a type
    // without a field, like any other the table does not know.
    {SQL_BIGINT, SQL_C_SBIGINT, FieldType::kLargeint, Room::kFixed, sizeof(SQLBIGINT), 10, true},
    {SQL_FLOAT, SQL_C_DOUBLE, FieldType::kFloat, Room::kFixed, sizeof(SQLDOUBLE), 10, true},
    {SQL_REAL, SQL_C_DOUBLE, FieldType::kFloat, Room::kFixed, sizeof(SQLDOUBLE), 10, true},
    {SQL_DOUBLE, SQL_C_DOUBLE, FieldType::kFloat, Room::kFixed, sizeof(SQLDOUBLE), 10, true},
    {SQL_TYPE_DATE, SQL_C_TYPE_DATE, FieldType::kDate, Room::kFixed, sizeof(SQL_DATE_STRUCT), 10, true},
    {SQL_TIME, SQL_C_TIME, FieldType::kTime, Room::kFixed, sizeof(SQL_TIME_STRUCT), 10, true},
    {SQL_TYPE_TIME, SQL_C_TYPE_TIME, FieldType::kTime, Room::kFixed, sizeof(SQL_TIME_STRUCT), 10, true},
    {kOdbc2Date, SQL_C_TIMESTAMP, FieldType::kDateTime, Room::kFixed, sizeof(SQL_TIMESTAMP_STRUCT), 18, true},
    {SQL_TIMESTAMP, SQL_C_TIMESTAMP, FieldType::kDateTime, Room::kFixed, sizeof(SQL_TIMESTAMP_STRUCT), 18, true},
    {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, FieldType::kDateTime, Room::kFixed, sizeof(SQL_TIMESTAMP_STRUCT), 18,
     true},
    {SQL_BIT, SQL_C_BIT, FieldType::kBoolean, Room::kSizePlusOne, 0, 5, true},
    {SQL_BINARY, SQL_C_BINARY, FieldType::kBytes, Room::kSizePlusOne, 0, 10, true},
    {SQL_VARBINARY, SQL_C_BINARY, FieldType::kVarBytes, Room::kSizePlusOne, 0, 10, true},
    {SQL_LONGVARCHAR, SQL_C_CHAR, FieldType::kMemo, Room::kLong, 0, kMemoDisplayWidth, false},
    {SQL_WLONGVARCHAR, SQL_C_CHAR, FieldType::kMemo, Room::kLong, 0, kMemoDisplayWidth, false},
    {SQL_LONGVARBINARY, SQL_C_BINARY, FieldType::kBlob, Room::kLong, 0, 10, false},
};

// Any other type is bound as the driver's default C type, with room for its
// display size, and gives no field.
constexpr Rule kOtherType = {0, SQL_C_DEFAULT, FieldType::kUnknown, Room::kSizePlusOne, 0, 10, false};

const Rule& RuleFor(SQLLEN sql_type, bool long_numbers = false) {
  if (sql_type == SQL_BIGINT && !long_numbers) return kOtherType;
  for (const Rule& rule : kRules) {
    if (rule.sql_type == sql_type) return rule;
  }
  return kOtherType;
}

bool IsCharacterType(SQLLEN sql_type) {
  return RuleFor(sql_type).room == Room::kCharacters;
}

// Room that any fixed-size C type a driver may choose for SQL_C_DEFAULT fits in.
constexpr size_t kDefaultTypeRoom = 32;
// The text form of a GUID, {8-4-4-4-12}, and its terminating zero.
constexpr size_t kGuidTextRoom = 39;

// Where a bound value lives in a row image, and whether a block fetch can
// place it there.
void PlaceValue(const Rule& rule, ColumnBinding& binding) {
  if (binding.long_data) return;
  // At least a byte, so that every bound column has an address of its own:
  // a null one would unbind it.
  binding.area = static_cast<size_t>(std::max<SQLLEN>(binding.buffer_length, 1));
  // A column bound as the driver's default type may receive a fixed-size
  // value of the driver's choosing: room for any of them.
  if (binding.c_type == SQL_C_DEFAULT) binding.area = std::max(binding.area, kDefaultTypeRoom);
  // A GUID arrives as 16 bytes and leaves as its text, in place.
  if (binding.c_type == SQL_C_GUID) binding.area = std::max(binding.area, kGuidTextRoom);
  // A block fetch places the values of a row |buffer_length| apart: the
  // area must be that and no more.
  binding.block_fetchable = rule.block && binding.area == static_cast<size_t>(binding.buffer_length);
}

// The C type an integer column is fetched as. A driver may hold more than its
// column's type declares (SQLite keeps 64-bit integers in a SMALLINT column)
// and narrows a value to a narrower C type without a word, and an unsigned
// value read as signed turns negative: an ODBC 3 driver with 64-bit integers
// of its own gives every integer as 64 bits, unsigned where a BIGINT's values
// are, and the export checks that it fits its field. Other drivers may know
// no 64-bit C type (ODBC 2 drivers, and data-file drivers that refuse one);
// they give the declared width, signed or unsigned as the column is.
SQLSMALLINT IntegerCType(SQLLEN sql_type, bool unsigned_values, const DriverInfo& driver) {
  if ((driver.version3 && driver.HasType(SQL_BIGINT)) || sql_type == SQL_BIGINT) {
    return unsigned_values && sql_type == SQL_BIGINT ? SQL_C_UBIGINT : SQL_C_SBIGINT;
  }
  if (sql_type == SQL_INTEGER) return unsigned_values ? SQL_C_ULONG : SQL_C_LONG;
  return unsigned_values ? SQL_C_USHORT : SQL_C_SHORT;
}

std::optional<SQLLEN> IntegerBytes(SQLSMALLINT c_type) {
  switch (c_type) {
    case SQL_C_SHORT: case SQL_C_USHORT: return 2;
    case SQL_C_LONG: case SQL_C_ULONG: return 4;
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: return 8;
    default: return std::nullopt;
  }
}

}  // namespace

bool HasCharacterSize(SQLLEN sql_type) { return IsCharacterType(sql_type); }

bool HasFixedSize(SQLLEN sql_type) {
  // With a field or without, BIGINT has a size of its own.
  return RuleFor(sql_type, true).room == Room::kFixed;
}

bool IsIntegerType(SQLLEN sql_type) {
  const FieldType type = RuleFor(sql_type, true).field_type;
  return type == FieldType::kSmallint || type == FieldType::kInteger || type == FieldType::kLargeint;
}

ColumnBinding BindingFor(SQLLEN sql_type, SQLLEN size, bool unsigned_values, const DriverInfo& driver,
                         int character_bytes, const BindingChoices& choices) {
  const Rule& rule = RuleFor(sql_type, choices.long_numbers);
  ColumnBinding binding;
  binding.c_type = rule.c_type;
  if (binding.c_type != SQL_C_DEFAULT && IsIntegerType(sql_type)) {
    binding.c_type = IntegerCType(sql_type, unsigned_values, driver);
  }
  binding.field_type = rule.field_type;
  binding.has_field = &rule != &kOtherType;
  switch (rule.room) {
    case Room::kFixed:
      binding.buffer_length = IntegerBytes(binding.c_type).value_or(rule.fixed);
      break;
    case Room::kSizePlusOne:
      binding.buffer_length = size + 1;
      if (rule.field_type == FieldType::kBytes || rule.field_type == FieldType::kVarBytes) {
        binding.field_size = static_cast<int>(size);
      }
      break;
    case Room::kCharacters:
      // The size counts characters; the driver's encoding may spend several
      // bytes on each, and a value cut here would lose its end.
      binding.field_size = static_cast<int>(size);
      binding.buffer_length = size * character_bytes + 1;
      // Decimals arrive as the driver's characters: a number, whose digits
      // must all reach the file.
      binding.number_text = sql_type == SQL_NUMERIC || sql_type == SQL_DECIMAL;
      // A column of no size has nothing to export.
      if (size == 0) binding.has_field = false;
      if (size > kLongCharacterLimit) {
        // Too long to bind: read as long data, and left out of the export.
        binding.long_data = true;
        binding.field_type = FieldType::kLongText;
        binding.field_size = 0;
        binding.c_type =
            IsCharacterType(driver.TypeLookup(static_cast<int>(sql_type))) ? SQL_C_CHAR : SQL_C_DEFAULT;
      }
      break;
    case Room::kGuid:
      binding.field_size = static_cast<int>(size + 2);
      binding.buffer_length = size + 3;
      // ODBC 2 drivers deliver a GUID column as text already.
      binding.guid = driver.version3;
      break;
    case Room::kLong:
      binding.long_data = true;
      break;
  }

  // The one rule of the driver's own: a type its table maps to BINARY takes
  // exactly its size.
  if (driver.version3 && !HasFixedSize(sql_type) && driver.TypeLookup(static_cast<int>(sql_type)) == SQL_BINARY) {
    binding.buffer_length = size;
  }
  binding.display_width = rule.display_width == 0 ? binding.field_size : rule.display_width;
  // A long text column is left out of the export as a binary value is.
  if (binding.field_type == FieldType::kBlob || binding.field_type == FieldType::kLongText) {
    binding.display_width = 10;
  }
  PlaceValue(rule, binding);
  return binding;
}

}  // namespace odbc2vok::source
