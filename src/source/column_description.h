// The description of a prepared statement's result: each column's name, SQL
// type and size as the driver gives them, the binding they decide, and
// whether the caller reads it. A driver that describes a statement only once
// it has run has it run here; a statement still without columns is described
// by its target table. Internal to src/source.
#pragma once

#include <vector>

#include "source/column_binding.h"
#include "source/read_options.h"
#include "source/result_column.h"

namespace odbc2vok::source {

class Database;
class Statement;
struct ScannedStatement;

struct ResultDescription {
  std::vector<ResultColumn> columns;
  bool executed = false;  // the statement has run while it was described
};

ResultDescription DescribeResult(Statement& statement, Database& database, const ScannedStatement& text,
                                 const BindingChoices& choices, const ColumnUse& use);

}  // namespace odbc2vok::source
