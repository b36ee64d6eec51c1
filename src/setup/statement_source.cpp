#include "setup/statement_source.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "platform/files.h"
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

}  // namespace

bool ReadStatement(const std::string& setup_path, std::string& statement, std::string& refusal) {
  const std::string inline_text = Trim(ReadText(setup_path, "setup", "SQL", ""));
  const std::string file = Trim(ReadText(setup_path, "setup", "SQLFile", ""));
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
