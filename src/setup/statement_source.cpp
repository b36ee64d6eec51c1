#include "setup/statement_source.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "setup/command_line.h"
#include "setup/setup_file.h"

namespace odbc2vok::setup {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The statement a file holds: without the byte-order mark an editor puts in
// front of UTF-8 (in any code page: no statement begins with those bytes),
// trimmed like a value. Quotes stay: in a file they are the statement's own.
std::string StatementOfFile(std::string_view bytes) {
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  return Trim(bytes);
}

// Words that open a clause or join conditions: a line that starts with one
// is a statement's next line, whatever else it holds.
bool StartsWithClauseWord(std::string_view name) {
  static constexpr std::string_view kWords[] = {
      "select", "from",  "where",     "and",    "or",     "not",  "join", "inner", "left",  "right", "full",
      "cross",  "on",    "using",     "group",  "order",  "by",   "having", "union", "intersect", "except",
      "limit",  "offset", "fetch",    "with",   "case",   "when", "then", "else",  "end",   "values", "set",
      "into"};
  size_t length = 0;
  while (length < name.size() && (std::isalnum(static_cast<unsigned char>(name[length])) || name[length] == '_')) {
    ++length;
  }
  const std::string_view word = name.substr(0, length);
  for (std::string_view keyword : kWords) {
    if (SameText(word, keyword)) return true;
  }
  return false;
}

// A line after the SQL line that an editor's user meant as more of the
// statement: one that is no key at all, or a "key" whose name holds a blank
// (" WHERE customer = 'X'") or begins with a clause word. Any other key
// stays the caller's business.
bool ContinuesStatement(std::string_view line) {
  const std::string content = Trim(line);
  if (content.empty() || content.front() == ';') return false;
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return true;
  const std::string name = Trim(line.substr(0, equals));
  return name.find_first_of(" \t") != std::string::npos || StartsWithClauseWord(name);
}

// False, with the refusal naming it, when a line of [setup] continues the
// SQL line: the profile functions would read the statement without it.
bool StatementOnOneLine(const std::string& setup_path, std::string& refusal) {
  bool after_statement = false;
  for (const std::string& line : platform::ProfileSectionLines(setup_path, "setup")) {
    if (after_statement && ContinuesStatement(line)) {
      refusal = "The line \"" + Trim(line) +
                "\" of [setup] continues the SQL statement, which must stand on the SQL line alone; "
                "put a statement of several lines into a file named by SQLFile";
      return false;
    }
    const size_t equals = line.find('=');
    const std::string content = Trim(line);
    if (!after_statement && equals != std::string::npos && !content.empty() && content.front() != ';') {
      after_statement = SameText(Trim(line.substr(0, equals)), "SQL");
    }
  }
  return true;
}

}  // namespace

bool ReadStatement(const std::string& setup_path, std::string& statement, std::string& refusal) {
  const std::string inline_text = Trim(ReadText(setup_path, "setup", "SQL", ""));
  const std::string file = Trim(ReadText(setup_path, "setup", "SQLFile", ""));
  if (!StatementOnOneLine(setup_path, refusal)) return false;
  if (file.empty()) {
    statement = inline_text;
    return true;
  }
  if (!inline_text.empty()) {
    refusal = "Only one of SQL and SQLFile is allowed.";
    return false;
  }
  // The setup file and its statement file travel together: a relative name
  // is beside the setup file, wherever the job is started from.
  const std::string path = platform::IsRelativePath(file) ? DirectoryPart(setup_path) + file : file;
  std::string reason;
  const std::optional<std::string> bytes = platform::ReadWholeFile(path, reason);
  if (!bytes) {
    refusal = "Cannot read SQLFile \"" + platform::FullPath(path) + "\": " + reason;
    return false;
  }
  // The driver takes the statement up to its first zero byte: run no part of
  // a file as if it were the whole. A UTF-16 file is the usual cause.
  if (bytes->find('\0') != std::string::npos) {
    refusal = "Cannot read SQLFile \"" + platform::FullPath(path) +
              "\": it holds a zero byte, which no statement text has (saved as UTF-16?)";
    return false;
  }
  statement = StatementOfFile(*bytes);
  return true;
}

ParameterValues ReadParameterValues(const std::string& setup_path) {
  ParameterValues values;
  for (const std::string& name : KeyNames(setup_path, "params")) {
    const bool seen = std::any_of(values.begin(), values.end(),
                                  [&](const auto& value) { return SameText(value.first, name); });
    if (!seen) values.emplace_back(name, ReadText(setup_path, "params", name, ""));
  }
  return values;
}

}  // namespace odbc2vok::setup
