#include "source/data_file.h"

#include "common/text.h"
#include "platform/files.h"
#include "source/database.h"

namespace odbc2vok::source {

namespace {

// What ends the directory part of a data file's path: the platform's
// delimiters and ":".
const std::string kDataFileDelimiters = std::string(platform::kDirectoryDelimiters) + ":";

// The extension of a data file: from its last "." to the end, unless a
// directory delimiter follows that dot; lower-cased.
std::string Extension(const std::string& file) {
  size_t dot = file.rfind('.');
  if (dot == std::string::npos) return std::string();
  std::string extension = file.substr(dot);
  if (extension.find_first_of(kDataFileDelimiters) != std::string::npos) {
    return std::string();
  }
  for (char& c : extension) c = AsciiLower(c);
  return extension;
}

}  // namespace

bool UseDataFile(const std::string& file, Database& database) {
  const std::string directory = [&] {
    size_t pos = file.find_last_of(kDataFileDelimiters);
    return pos == std::string::npos ? std::string() : file.substr(0, pos + 1);
  }();
  const std::string extension = Extension(file);
  const char delimiter = platform::kPathDelimiter;
  // DriverID names the file format to these drivers: 790 an Excel 97
  // workbook, 277 a dBASE IV table.
  if (extension == ".xls") {
    // The workbook's folder is the default directory, with its delimiter.
    std::string default_directory = directory;
    if (default_directory.empty() || default_directory.back() != delimiter) default_directory += delimiter;
    database.SetDriverName("Microsoft Excel Driver (*.xls)");
    database.AddParam("DBQ=" + file);
    database.AddParam("DefaultDir=" + default_directory);
    database.AddParam("DriverID=790");
  } else if (extension == ".dbf") {
    // A dBASE database is the folder of its tables, without the delimiter.
    std::string folder = directory;
    if (!folder.empty() && folder.back() == delimiter) folder.pop_back();
    database.SetDriverName("Microsoft dBASE Driver (*.dbf)");
    database.AddParam("DBQ=" + folder);
    database.AddParam("DriverID=277");
  } else if (extension == ".mdb") {
    database.SetDriverName("Microsoft Access Driver (*.mdb)");
    database.AddParam("DBQ=" + file);
  } else {
    return false;
  }
  return true;
}

}  // namespace odbc2vok::source
