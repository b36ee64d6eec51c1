// What a connection records about its driver at every open: the preferred
// cursor type, the ODBC version, the deletions-seen flag and the driver's type
// table. Owned by the connection; read by the query.
#pragma once

#include <string>
#include <vector>

namespace odbc2vok::source {

class DriverInfo {
 public:
  // Cursor types as ODBC numbers them.
  enum OdbcCursorType { kForwardOnly = 0, kKeysetDriven = 1, kDynamic = 2, kStatic = 3 };

  struct TypePair {
    int sql_data_type;  // SQL_DATA_TYPE (column 16) when fetched, else DATA_TYPE
    int data_type;      // DATA_TYPE (column 2)
  };

  // Asks the driver behind the open connection |dbc| (an SQLHDBC); raises
  // OdbcError when the type table cannot be read.
  void Fill(void* dbc);

  // The data type of the first pair whose SQL data type is |sql_type|, else |sql_type|.
  int TypeLookup(int sql_type) const;
  // True when the type table has a type of DATA_TYPE |data_type|.
  bool HasType(int data_type) const;

  int preferred_cursor_type = kForwardOnly;
  bool version3 = false;  // the driver speaks ODBC 3 or later
  bool deletions_seen = false;
  std::vector<TypePair> type_table;
  // The driver's file (SQL_DRIVER_NAME), as it says it: psqlodbcw.so,
  // PSQLODBC35W.DLL; empty when it does not.
  std::string file_name;
};

// How the driver behind the open connection |dbc| (an SQLHDBC) reads long
// data: the SQL_GD_* bits, 0 when it does not say. Asked only by a query that
// reads long data.
unsigned GetDataExtensions(void* dbc);

// True when |text| reads as a decimal number (with "." as its point) of 3 or more.
bool IsVersion3(const std::string& text);

}  // namespace odbc2vok::source
