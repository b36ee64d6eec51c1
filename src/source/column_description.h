// The description of a prepared statement's result: each column's name, SQL
// type and size as the driver gives them, and the binding they decide; then
// the caller's choice of the columns read lays out the bound ones. A driver
// that describes a statement only once it has run has it run here; a
// statement still without columns has no result to describe. Internal to
// src/source.
#pragma once

#include <string>
#include <vector>

#include "source/column_binding.h"
#include "source/query.h"
#include "source/result_column.h"

namespace odbc2vok::source {

class Database;
class Statement;

struct ResultDescription {
  std::vector<ResultColumn> columns;
  bool executed = false;  // the statement has run while it was described
};

// |runnable|: the statement may run to be described (every parameter it has
// is bound).
ResultDescription DescribeResult(Statement& statement, Database& database, bool runnable,
                                 const BindingChoices& choices);

// The columns as the caller plans by them: field names made unique.
std::vector<DescribedColumn> DescribeForCaller(const std::vector<ResultColumn>& columns);

// Marks the columns |reads| names as read (one entry a column), and lays out
// the bound ones in a row image and the long-data ones among a row's long
// values, in column order.
void ChooseReads(std::vector<ResultColumn>& columns, const std::vector<bool>& reads);

// A field without a name ("NAME: Field name missing", |query_name| naming
// the query, which callers read), or binary without a size, fails the read.
void CheckFields(const std::vector<ResultColumn>& columns, const std::string& query_name);

}  // namespace odbc2vok::source
