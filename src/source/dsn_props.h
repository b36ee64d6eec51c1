// What a connection records about its driver at every open: the preferred
// cursor type, the ODBC version, the deletions-seen flag and the driver's type
// table. Owned by the connection; read by the statement path.
#pragma once

#include <string>
#include <vector>

namespace odbc2vok {

class TODBCDSNProps {
 public:
  // Cursor types as ODBC numbers them.
  enum CursorType { kForwardOnly = 0, kKeysetDriven = 1, kDynamic = 2, kStatic = 3 };

  struct TypePair {
    int sql_data_type;  // SQL_DATA_TYPE (column 16) when fetched, else DATA_TYPE
    int data_type;      // DATA_TYPE (column 2)
  };

  // Asks the driver behind the open connection |dbc| (an SQLHDBC); raises
  // EODBCError when the type table cannot be read.
  void Fill(void* dbc);

  // The data type of the first pair whose SQL data type is |sql_type|, else |sql_type|.
  int TypeLookup(int sql_type) const;

  int PreferredCursorType = kForwardOnly;
  int CursorLibraryMode = 0;  // the value sent as SQL_ATTR_ODBC_CURSORS
  std::string DBMSName;
  std::string DriverODBCVersion;
  bool Version3 = false;
  char IdentifierQuoteChar = '\0';
  bool DeletionsSeen = false;
  bool FilePerTable = false;
  std::vector<TypePair> TypeTable;
};

// True when |text| reads as a decimal number (with "." as its point) of 3 or more.
bool IsVersion3(const std::string& text);

}  // namespace odbc2vok
