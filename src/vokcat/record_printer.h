// Lays decoded records out in the forms vokcat prints: aligned columns for a
// person, CSV and TSV for spreadsheets, JSON Lines for programs. Each line is
// returned whole, with its newline, and never depends on the records after it.
#pragma once

#include <string>
#include <vector>

#include "vokcat/vok_reader.h"

namespace odbc2vok::vokcat {

enum class OutputFormat { kTable, kCsv, kTsv, kJson };

class RecordPrinter {
 public:
  // |names| are the column names in UTF-8, one for each of |fields|.
  RecordPrinter(OutputFormat format, const std::vector<FieldLayout>& fields, std::vector<std::string> names);

  // The line of column names; empty for JSON Lines, whose records name their
  // own values.
  std::string Header() const;

  // One record, its |values| in UTF-8 as DecodeField gives them (text fields
  // converted from the file's code page), one for each field.
  std::string Record(const std::vector<std::string>& values) const;

 private:
  std::string Line(const std::vector<std::string>& cells) const;

  OutputFormat format_;
  std::vector<FieldKind> kinds_;
  std::vector<std::string> names_;
  std::vector<size_t> widths_;           // table only: the characters of each column
  std::vector<std::string> json_keys_;   // JSON only: each name, quoted and unique
};

// |value| as a JSON string, quotes included. Control characters are escaped;
// bytes that are not UTF-8 become U+FFFD, so the result is always valid JSON.
std::string JsonString(const std::string& value);

}  // namespace odbc2vok::vokcat
