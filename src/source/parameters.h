// The values of a prepared statement's parameter markers, bound as input
// parameters and never written into its text: matched to the markers by
// name, converted into the driver's encoding, and held here, where the driver
// reads them at the execute and at any fetch after it. The owner keeps them
// until the statement is freed. Internal to src/source.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "source/odbc_headers.h"
#include "source/query.h"

namespace odbc2vok::source {

class Database;
class Statement;

class BoundParameters {
 public:
  BoundParameters() = default;
  // The value of each marker of |names| (the names in marker order, a name
  // repeated where the statement repeats it), taken from |values| without
  // regard to case and converted by |database|. Refuses a value whose name
  // no marker has, then a marker without a value, before the driver is
  // asked anything.
  BoundParameters(const std::vector<std::string>& names, const ParameterValues& values, Database& database);
  BoundParameters(BoundParameters&&) = default;
  BoundParameters& operator=(BoundParameters&&) = default;
  BoundParameters(const BoundParameters&) = delete;
  BoundParameters& operator=(const BoundParameters&) = delete;

  // Binds every marker to its value, as the SQL type the driver describes
  // for it where it can, else as character data of the value's length.
  void BindTo(Statement& statement);

 private:
  // A value's text with a closing zero, and its length without it. The
  // driver holds the addresses of both, which moves of the owner keep.
  struct Value {
    std::vector<char> text;
    SQLLEN length = 0;
  };
  std::vector<Value> values_;   // one for each name, in the order of first use
  std::vector<size_t> markers_; // the value of each marker, in marker order
};

}  // namespace odbc2vok::source
