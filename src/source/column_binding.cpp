#include "source/column_binding.h"

#include <algorithm>

namespace odbc2vok::source {

namespace {

// The date code of ODBC 2 drivers, which carries a date and a time.
constexpr SQLSMALLINT kOdbc2Date = 9;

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

struct Rule {
  SQLSMALLINT sql_type;
  SQLSMALLINT c_type;
  FieldType field_type;
  Room room;
  SQLLEN fixed;
};

constexpr Rule kRules[] = {
    {SQL_CHAR, SQL_C_CHAR, FieldType::kString, Room::kCharacters, 0},
    {SQL_VARCHAR, SQL_C_CHAR, FieldType::kString, Room::kCharacters, 0},
    {SQL_WCHAR, SQL_C_CHAR, FieldType::kString, Room::kCharacters, 0},
    {SQL_WVARCHAR, SQL_C_CHAR, FieldType::kString, Room::kCharacters, 0},
    {SQL_NUMERIC, SQL_C_CHAR, FieldType::kString, Room::kCharacters, 0},
    {SQL_DECIMAL, SQL_C_CHAR, FieldType::kString, Room::kCharacters, 0},
    {SQL_GUID, SQL_C_GUID, FieldType::kString, Room::kGuid, 0},
    {SQL_SMALLINT, SQL_C_SHORT, FieldType::kSmallint, Room::kFixed, 2},
    {SQL_TINYINT, SQL_C_SHORT, FieldType::kSmallint, Room::kFixed, 2},
    {SQL_INTEGER, SQL_C_LONG, FieldType::kInteger, Room::kFixed, 4},
    // Where the job asks for 64-bit integers; otherwise BIGINT is a type
    // without a field, like any other the table does not know.
    {SQL_BIGINT, SQL_C_SBIGINT, FieldType::kLargeint, Room::kFixed, 8},
    {SQL_FLOAT, SQL_C_DOUBLE, FieldType::kFloat, Room::kFixed, 8},
    {SQL_REAL, SQL_C_DOUBLE, FieldType::kFloat, Room::kFixed, 8},
    {SQL_DOUBLE, SQL_C_DOUBLE, FieldType::kFloat, Room::kFixed, 8},
    {SQL_TYPE_DATE, SQL_C_TYPE_DATE, FieldType::kDate, Room::kFixed, 6},
    {SQL_TIME, SQL_C_TIME, FieldType::kTime, Room::kFixed, 6},
    {SQL_TYPE_TIME, SQL_C_TYPE_TIME, FieldType::kTime, Room::kFixed, 6},
    {kOdbc2Date, SQL_C_TIMESTAMP, FieldType::kDateTime, Room::kFixed, 16},
    {SQL_TIMESTAMP, SQL_C_TIMESTAMP, FieldType::kDateTime, Room::kFixed, 16},
    {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, FieldType::kDateTime, Room::kFixed, 16},
    {SQL_BIT, SQL_C_BIT, FieldType::kBoolean, Room::kSizePlusOne, 0},
    {SQL_BINARY, SQL_C_BINARY, FieldType::kBytes, Room::kSizePlusOne, 0},
    {SQL_VARBINARY, SQL_C_BINARY, FieldType::kVarBytes, Room::kSizePlusOne, 0},
    {SQL_LONGVARCHAR, SQL_C_CHAR, FieldType::kMemo, Room::kLong, 0},
    {SQL_WLONGVARCHAR, SQL_C_CHAR, FieldType::kMemo, Room::kLong, 0},
    {SQL_LONGVARBINARY, SQL_C_BINARY, FieldType::kBlob, Room::kLong, 0},
};

// Any other type is bound as the driver's default C type, with room for its
// display size, and gives no field.
constexpr Rule kOtherType = {0, SQL_C_DEFAULT, FieldType::kUnknown, Room::kSizePlusOne, 0};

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

// The bytes a block fetch gives each value of |c_type| bound with
// |buffer_length|: the buffer length for text and bytes, the structure's
// size for the fixed-size types; 0 where the driver decides.
size_t BlockElement(SQLSMALLINT c_type, SQLLEN buffer_length) {
  switch (c_type) {
    case SQL_C_CHAR: case SQL_C_BINARY: return static_cast<size_t>(std::max<SQLLEN>(buffer_length, 0));
    case SQL_C_SHORT: return sizeof(SQLSMALLINT);
    case SQL_C_LONG: return sizeof(SQLINTEGER);
    case SQL_C_SBIGINT: return sizeof(SQLBIGINT);
    case SQL_C_DOUBLE: return sizeof(SQLDOUBLE);
    case SQL_C_TYPE_DATE: case SQL_C_DATE: return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TYPE_TIME: case SQL_C_TIME: return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TYPE_TIMESTAMP: case SQL_C_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
    default: return 0;
  }
}

// Where a bound value lives in a row image, and whether a block fetch can
// place it there.
void PlaceValue(ColumnBinding& binding) {
  if (binding.long_data) return;
  // At least a byte, so that every bound column has an address of its own:
  // a null one would unbind it.
  binding.area = static_cast<size_t>(std::max<SQLLEN>(binding.buffer_length, 1));
  // A column bound as the driver's default type may receive a fixed-size
  // value of the driver's choosing: room for any of them.
  if (binding.c_type == SQL_C_DEFAULT) binding.area = std::max(binding.area, kDefaultTypeRoom);
  // A GUID arrives as 16 bytes and leaves as its text, in place.
  if (binding.c_type == SQL_C_GUID) binding.area = std::max(binding.area, kGuidTextRoom);
  binding.block_fetchable = BlockElement(binding.c_type, binding.buffer_length) == binding.area;
}

}  // namespace

bool HasCharacterSize(SQLLEN sql_type) { return IsCharacterType(sql_type); }

bool HasFixedSize(SQLLEN sql_type) {
  // With a field or without, BIGINT has a size of its own.
  return RuleFor(sql_type, true).room == Room::kFixed;
}

ColumnBinding BindingFor(SQLLEN sql_type, SQLLEN size, const DriverInfo& driver, int character_bytes,
                         bool long_numbers) {
  const Rule& rule = RuleFor(sql_type, long_numbers);
  ColumnBinding binding;
  binding.c_type = rule.c_type;
  binding.field_type = rule.field_type;
  binding.has_field = &rule != &kOtherType;
  switch (rule.room) {
    case Room::kFixed:
      binding.buffer_length = rule.fixed;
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

  // A type the driver's table maps to BINARY takes exactly its size.
  if (driver.version3 && !HasFixedSize(sql_type) && driver.TypeLookup(static_cast<int>(sql_type)) == SQL_BINARY) {
    binding.buffer_length = size;
  }
  if (IsCharacterType(sql_type) && size > kLongCharacterLimit) {
    // Too long to bind: read as long data, and left out of the export.
    binding.long_data = true;
    binding.field_type = FieldType::kBlob;
    binding.field_size = 0;
    binding.c_type = IsCharacterType(driver.TypeLookup(static_cast<int>(sql_type))) ? SQL_C_CHAR : SQL_C_DEFAULT;
  }
  // A character column of no size has nothing to export.
  if (IsCharacterType(sql_type) && size == 0) binding.has_field = false;
  PlaceValue(binding);
  return binding;
}

}  // namespace odbc2vok::source
