// A data file as a data source: an Excel workbook (.xls), a dBASE table
// (.dbf) or an Access database (.mdb), connected through the matching driver
// with the file's place in the connection string.
#pragma once

#include <string>

namespace odbc2vok::source {

class Database;

// Points |database| at the driver of |file|'s extension (compared without
// regard to case); false, leaving it untouched, for any other extension.
bool UseDataFile(const std::string& file, Database& database);

}  // namespace odbc2vok::source
