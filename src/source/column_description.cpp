#include "source/column_description.h"

#include <algorithm>
#include <string>

#include "common/text.h"
#include "platform/code_page.h"
#include "source/database.h"
#include "source/errors.h"
#include "source/statement.h"
#include "source/statement_text.h"

namespace odbc2vok::source {

namespace {

// Field names hold at most 63 bytes; a longer one is cut before a character
// that does not fit whole.
constexpr size_t kMaxNameBytes = 63;
// Sizes outside this range are taken as its nearest end.
constexpr SQLLEN kMaxColumnSize = 65535;

// The size of a character column that the first request left without one.
SQLLEN CharacterSize(Statement& describer, SQLUSMALLINT column, bool display_size_asked) {
  // A driver that gives no size where it was asked may give it elsewhere:
  // its display size, then its column size. Unchecked as the first request.
  if (!display_size_asked) {
    const SQLLEN size = describer.NumberAttribute(column, SQL_DESC_DISPLAY_SIZE);
    if (size > 0) return size;
  }
  return static_cast<SQLLEN>(std::min<SQLULEN>(describer.DescribedSize(column), kMaxColumnSize));
}

void AskTypeInfo(SQLHDBC connection) {
  // The answers shape nothing, and some drivers refuse these requests for
  // columns they serve well: no result of them may fail the open.
  Statement statement = Statement::TryAllocate(connection);
  if (!statement) return;
  // COLUMN_SIZE, the third column of the type table, of the date, time and
  // timestamp types, asked by their ODBC 2 codes.
  constexpr SQLUSMALLINT kColumnSizeColumn = 3;
  constexpr SQLSMALLINT kOdbc2DateTimeCodes[] = {9 /* date */, 10 /* time */, 11 /* timestamp */};
  SQLINTEGER column_size = 0;
  SQLLEN indicator = 0;
  statement.TryBindCol(kColumnSizeColumn, SQL_C_LONG, &column_size, sizeof column_size, &indicator);
  bool first = true;
  for (SQLSMALLINT code : kOdbc2DateTimeCodes) {
    if (!first) statement.TryCloseCursor();
    first = false;
    statement.TryGetTypeInfo(code);
    statement.Fetch();
  }
}

// True for the character types.
bool IsTextType(SQLLEN sql_type) {
  return sql_type == SQL_CHAR || sql_type == SQL_VARCHAR || sql_type == SQL_WCHAR || sql_type == SQL_WVARCHAR;
}

// True for a declared type DECIMAL or NUMERIC, with or without its
// precision and scale, in any case.
bool IsDecimalTypeName(const std::string& name) {
  for (const char* decimal : {"DECIMAL", "NUMERIC"}) {
    const size_t length = std::char_traits<char>::length(decimal);
    if (name.size() >= length && SameText(name.substr(0, length), decimal) &&
        (name.size() == length || name[length] == '(' || name[length] == ' ')) {
      return true;
    }
  }
  return false;
}

// Name, SQL type and size of |column| as |describer| gives them. The
// descriptions are read unchecked: an unanswered request leaves a zero or an
// empty name.
void AskColumn(Statement& describer, const Database& database, ResultColumn& column) {
  const bool v3 = database.Driver().version3;
  column.name = database.FromDriver(describer.TextAttribute(column.number, v3 ? SQL_DESC_NAME : SQL_COLUMN_NAME),
                                    kMaxNameBytes);
  column.sql_type = describer.NumberAttribute(column.number, v3 ? SQL_DESC_TYPE : SQL_COLUMN_TYPE);
  if (v3 && column.sql_type == SQL_DATETIME) {
    // The verbose code is the same for dates, times and timestamps; a time
    // of day read as a timestamp would carry the day the job ran, so a
    // column whose concise code says time stays a time.
    const SQLLEN concise = describer.NumberAttribute(column.number, SQL_DESC_CONCISE_TYPE);
    if (concise == SQL_TYPE_TIME || concise == SQL_TIME) column.sql_type = concise;
    // A date is still read as a timestamp, but told as the date it is.
    column.date_only = concise == SQL_TYPE_DATE;
  }
  if (IsIntegerType(column.sql_type)) {
    // (SQL_COLUMN_UNSIGNED of ODBC 2 has the same code.)
    column.unsigned_values = describer.NumberAttribute(column.number, SQL_DESC_UNSIGNED) == SQL_TRUE;
  }
  if (HasFixedSize(column.sql_type)) return;
  SQLLEN size = describer.NumberAttribute(column.number, v3 ? SQL_DESC_DISPLAY_SIZE : SQL_COLUMN_LENGTH);
  if (size <= 0 && HasCharacterSize(column.sql_type)) size = CharacterSize(describer, column.number, v3);
  if (IsTextType(column.sql_type) && IsDecimalTypeName(describer.TextAttribute(column.number, SQL_DESC_TYPE_NAME))) {
    // A driver that keeps decimals as text (SQLite's) reports a DECIMAL(p,s)
    // column as text of p characters: too narrow for its sign and point.
    // As a decimal it gets their room, and its values are never cut.
    column.sql_type = SQL_DECIMAL;
    if (size > 0) size += 2;
  }
  column.size = std::clamp<SQLLEN>(size, 0, kMaxColumnSize);
}

}  // namespace

ResultDescription DescribeResult(Statement& statement, Database& database, bool runnable,
                                 const BindingChoices& choices) {
  ResultDescription result;
  SQLSMALLINT count = statement.NumResultCols();
  if (count == 0 && runnable) {
    // Some drivers describe a statement only once it has run: it is run
    // now, and not again. (A statement with a parameter but no value fails
    // before it runs.)
    statement.Execute();
    result.executed = true;
    count = statement.NumResultCols();
  }
  // A statement still without columns (an INSERT, an UPDATE, PostgreSQL's
  // SELECT of no columns) has no result: it is described as having none,
  // and the open fails. The columns of a table it names would be another
  // statement's, and a driver that answers its fetch with no data would
  // pass it for an empty result.
  if (count == 0) return result;

  AskTypeInfo(database.ConnectionHandle());

  const int character_bytes = platform::MaxCharacterBytes(platform::DriverCodePage());
  result.columns.assign(static_cast<size_t>(std::max<SQLSMALLINT>(count, 0)), ResultColumn{});
  for (size_t i = 0; i < result.columns.size(); ++i) {
    ResultColumn& column = result.columns[i];
    column.number = static_cast<SQLUSMALLINT>(i + 1);
    AskColumn(statement, database, column);

    static_cast<ColumnBinding&>(column) =
        BindingFor(column.sql_type, column.size, column.unsigned_values, database.Driver(), character_bytes, choices);
  }
  return result;
}

std::vector<DescribedColumn> DescribeForCaller(const std::vector<ResultColumn>& columns) {
  std::vector<DescribedColumn> described;
  auto taken = [&](const std::string& candidate) {
    return std::any_of(described.begin(), described.end(), [&](const DescribedColumn& other) {
      return other.has_field && SameText(other.name, candidate);
    });
  };
  for (const ResultColumn& column : columns) {
    DescribedColumn& out = described.emplace_back();
    // The names go into the setup file's lists, one line each, and into
    // messages: a line break (SQLite names an expression by its text, lines
    // and all) or another control character is a blank there, before the
    // names are made unique.
    const std::string name = OneLine(column.name);
    out.name = name;
    if (column.has_field) {
      for (int k = 1; taken(out.name); ++k) out.name = name + "_" + std::to_string(k);
    }
    out.has_field = column.has_field;
    out.type = column.field_type;
    out.size = column.field_size;
    out.display_width = column.display_width;
    out.number_text = column.number_text;
    out.single_precision = column.sql_type == SQL_REAL;
    out.date_only = column.date_only;
  }
  return described;
}

void ChooseReads(std::vector<ResultColumn>& columns, const std::vector<bool>& reads) {
  size_t offset = 0;
  size_t bound = 0;
  size_t long_columns = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    ResultColumn& column = columns[i];
    column.read = reads[i];
    if (!column.read) continue;
    if (column.long_data) {
      column.long_index = long_columns++;
      continue;
    }
    column.offset = offset;
    column.bound_index = bound++;
    offset += column.area;
  }
}

void CheckFields(const std::vector<ResultColumn>& columns, const std::string& query_name) {
  for (const ResultColumn& column : columns) {
    if (!column.has_field) continue;
    if (column.name.empty()) throw DatabaseError(query_name + ": Field name missing");
    if ((column.sql_type == SQL_BINARY || column.sql_type == SQL_VARBINARY) && column.size == 0) {
      throw DatabaseError("Invalid field size");
    }
  }
}

}  // namespace odbc2vok::source
