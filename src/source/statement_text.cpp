#include "source/statement_text.h"

#include "common/text.h"

namespace odbc2vok::source {

namespace {

bool IsDelimiter(char c) {
  return c == '\r' || c == '\n' || c == ' ' || c == ')' || c == ',' || c == ';' || c == '=';
}

// The text line by line, each line ended by CR LF, as the statement's list
// of lines holds it; |lines| counts them.
std::string JoinLines(const std::string& sql, size_t& lines) {
  std::string joined;
  lines = 0;
  size_t pos = 0;
  while (pos < sql.size()) {
    const size_t end = sql.find_first_of("\r\n", pos);
    joined += sql.substr(pos, end == std::string::npos ? std::string::npos : end - pos) + "\r\n";
    ++lines;
    if (end == std::string::npos) break;
    pos = end + ((sql[end] == '\r' && end + 1 < sql.size() && sql[end + 1] == '\n') ? 2 : 1);
  }
  return joined;
}

// The parameter's name from |start| of |joined| to the next delimiter outside
// quotes, with one pair of enclosing quotes removed; |end| comes to the
// delimiter (or the end), and |quoted| follows the quotes passed.
std::string ParameterName(const std::string& joined, size_t start, bool& quoted, size_t& end) {
  end = start;
  while (end < joined.size() && !(IsDelimiter(joined[end]) && !quoted)) {
    if (joined[end] == '\'' || joined[end] == '"') quoted = !quoted;
    ++end;
  }
  std::string name = joined.substr(start, end - start);
  for (char q : {'\'', '"'}) {
    if (!name.empty() && name.front() == q) {
      name.erase(0, 1);
      if (!name.empty() && name.back() == q) name.pop_back();
    }
  }
  return name;
}

}  // namespace

ScannedStatement ScanStatement(const std::string& sql) {
  ScannedStatement scanned;
  const std::string joined = JoinLines(sql, scanned.lines);

  // The parameter scan rewrites ":name" outside quotes to "?" and "::" to ":".
  bool quoted = false;
  size_t i = 0;
  while (i < joined.size()) {
    const char c = joined[i];
    if (c == ':' && !quoted) {
      if (i + 1 < joined.size() && joined[i + 1] == ':') {
        scanned.text += ':';
        i += 2;
        continue;
      }
      size_t end = 0;
      scanned.parameters.push_back(ParameterName(joined, i + 1, quoted, end));
      scanned.text += '?';
      if (end < joined.size()) scanned.text += joined[end];  // the delimiter stays
      i = end + 1;
      continue;
    }
    if (c == '\'' || c == '"') quoted = !quoted;
    scanned.text += c;
    ++i;
  }
  return scanned;
}

bool ReadsRowsOnce(const std::string& sql) {
  std::string head = sql.substr(0, 10);
  for (char& c : head) c = AsciiLower(c);
  return head.find("select ") != std::string::npos;
}

}  // namespace odbc2vok::source
