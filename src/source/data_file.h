// A data file as a data source: an Excel workbook (.xls, .xlsx, .xlsm,
// .xlsb), a dBASE table (.dbf) or an Access database (.mdb, .accdb),
// connected through a driver of its kind with the file's place in the
// connection string. Each extension has a list of driver names, tried in
// turn, since the drivers' names differ between 32-bit and 64-bit Windows
// and other platforms.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace odbc2vok::source {

class Database;

// Driver names by extension (lower-case, with its dot), each list in place of
// the one the extension has of its own.
using DataFileDrivers = std::map<std::string, std::vector<std::string>>;

// The extensions a data file may have, lower-case, with their dots.
const std::vector<std::string>& DataFileExtensions();

// Points |database| at the drivers of |file|'s extension (compared without
// regard to case), |drivers| before the extension's own; false, leaving it
// untouched, for any other extension.
bool UseDataFile(const std::string& file, Database& database, const DataFileDrivers& drivers = {});

}  // namespace odbc2vok::source
