#include "source/data_file.h"

#include <algorithm>

#include "common/text.h"
#include "platform/files.h"
#include "platform/odbc_drivers.h"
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

// The kinds of data file, each with the connection string keys of its drivers.
enum class Kind { kExcel, kDbase, kAccess };

struct DataFileType {
  const char* extension;
  Kind kind;
  // The 32-bit Jet name, where there is one, then the 64-bit name.
  std::vector<const char*> drivers;
};

constexpr const char* kAccess64 = "Microsoft Access Driver (*.mdb, *.accdb)";
constexpr const char* kExcel64 = "Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)";

const std::vector<DataFileType>& DataFileTypes() {
  static const std::vector<DataFileType> types = {
      {".xls", Kind::kExcel, {"Microsoft Excel Driver (*.xls)", kExcel64}},
      {".xlsx", Kind::kExcel, {kExcel64}},
      {".xlsm", Kind::kExcel, {kExcel64}},
      {".xlsb", Kind::kExcel, {kExcel64}},
      {".dbf", Kind::kDbase, {"Microsoft dBASE Driver (*.dbf)", "Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)"}},
      {".mdb", Kind::kAccess, {"Microsoft Access Driver (*.mdb)", kAccess64}},
      {".accdb", Kind::kAccess, {kAccess64}},
  };
  return types;
}

}  // namespace

const std::vector<std::string>& DataFileExtensions() {
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> list;
    for (const DataFileType& type : DataFileTypes()) list.push_back(type.extension);
    return list;
  }();
  return extensions;
}

bool UseDataFile(const std::string& file, Database& database, const DataFileDrivers& drivers) {
  const std::string extension = Extension(file);
  const auto type = std::find_if(DataFileTypes().begin(), DataFileTypes().end(),
                                 [&](const DataFileType& t) { return extension == t.extension; });
  if (type == DataFileTypes().end()) return false;

  std::vector<std::string> names;
  if (const auto chosen = drivers.find(extension); chosen != drivers.end()) {
    names = chosen->second;
  } else {
    names.assign(type->drivers.begin(), type->drivers.end());
    if (type->kind == Kind::kAccess && platform::kAccessFileDriver != nullptr) {
      names.push_back(platform::kAccessFileDriver);
    }
  }
  database.SetDriverNames(names);

  const std::string directory = [&] {
    size_t pos = file.find_last_of(kDataFileDelimiters);
    return pos == std::string::npos ? std::string() : file.substr(0, pos + 1);
  }();
  const char delimiter = platform::kPathDelimiter;
  // DriverID names the file format to these drivers: 790 an Excel 97
  // workbook, 277 a dBASE IV table.
  switch (type->kind) {
    case Kind::kExcel: {
      // The workbook's folder is the default directory, with its delimiter.
      std::string default_directory = directory;
      if (default_directory.empty() || default_directory.back() != delimiter) default_directory += delimiter;
      database.AddParam("DBQ=" + file);
      database.AddParam("DefaultDir=" + default_directory);
      database.AddParam("DriverID=790");
      break;
    }
    case Kind::kDbase: {
      // A dBASE database is the folder of its tables, without the delimiter.
      std::string folder = directory;
      if (!folder.empty() && folder.back() == delimiter) folder.pop_back();
      database.AddParam("DBQ=" + folder);
      database.AddParam("DriverID=277");
      break;
    }
    case Kind::kAccess:
      database.AddParam("DBQ=" + file);
      break;
  }
  return true;
}

}  // namespace odbc2vok::source
