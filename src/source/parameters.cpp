#include "source/parameters.h"

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "source/database.h"
#include "source/errors.h"
#include "source/statement.h"

namespace odbc2vok::source {

namespace {

// SQL types whose size is a count of characters or bytes: a value longer
// than the size the driver describes is bound at its own length, so that it
// reaches the server whole and is compared there, rather than cut.
bool SizeIsLength(SQLSMALLINT sql_type) {
  switch (sql_type) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR:
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY:
      return true;
    default:
      return false;
  }
}

size_t FindName(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<size_t>(
      std::find_if(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, name); }) -
      names.begin());
}

}  // namespace

BoundParameters::BoundParameters(const std::vector<std::string>& names, const ParameterValues& values,
                                 Database& database) {
  // A value that no marker takes is a misspelt name or the wrong statement:
  // run without it, the statement would read rows the caller meant to leave out.
  for (const auto& value : values) {
    if (FindName(names, value.first) == names.size()) {
      throw DatabaseError("Parameter '" + value.first + "' of [params] is not in the statement");
    }
  }
  std::vector<std::string> bound_names;  // the name of each of values_
  for (const std::string& name : names) {
    const size_t known = FindName(bound_names, name);
    if (known < bound_names.size()) {
      markers_.push_back(known);
      continue;
    }
    auto given = std::find_if(values.begin(), values.end(), [&](const auto& v) { return SameText(v.first, name); });
    if (given == values.end()) throw DatabaseError("No value for parameter '" + name + "'");
    // The caller wrote the value in the job's code page, as the statement.
    const std::string text = database.ToDriver(given->second);
    Value value;
    value.text.assign(text.begin(), text.end());
    value.text.push_back('\0');
    value.length = static_cast<SQLLEN>(text.size());
    markers_.push_back(values_.size());
    values_.push_back(std::move(value));
    bound_names.push_back(name);
  }
}

void BoundParameters::BindTo(Statement& statement) {
  for (size_t i = 0; i < markers_.size(); ++i) {
    Value& value = values_[markers_[i]];
    const auto number = static_cast<SQLUSMALLINT>(i + 1);
    SQLSMALLINT sql_type = SQL_UNKNOWN_TYPE;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    // The driver converts the text into the type it describes, and a value
    // it cannot convert fails with its own words. One that describes no
    // markers gets text, which the server compares as it would a literal.
    if (!Succeeded(statement.TryDescribeParameter(number, sql_type, size, digits)) || sql_type == SQL_UNKNOWN_TYPE) {
      sql_type = SQL_VARCHAR;
      size = 0;
      digits = 0;
    }
    if (SizeIsLength(sql_type)) size = std::max<SQLULEN>({size, static_cast<SQLULEN>(value.length), 1});
    statement.BindTextParameter(number, sql_type, size, digits, value.text.data(), &value.length);
  }
}

}  // namespace odbc2vok::source
