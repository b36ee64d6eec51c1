// The statement as the driver receives it: the caller's SQL text with each
// ":name" outside quotes turned into a "?" parameter marker and each "::"
// into ":", every line ended by CR LF; beside it the parameter names in order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace odbc2vok::source {

struct ScannedStatement {
  size_t lines = 0;
  std::string text;
  std::vector<std::string> parameters;
};

ScannedStatement ScanStatement(const std::string& sql);

// True for a statement that reads, found by "select " (without regard to
// case) within its first ten characters, so also after a few blanks or a
// bracket: it can walk its rows once, with a forward-only cursor, which every
// driver offers and which holds nothing back. Any other (a WITH, a procedure
// call) takes the driver's preferred cursor.
bool ReadsRowsOnce(const std::string& sql);

}  // namespace odbc2vok::source
