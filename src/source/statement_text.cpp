#include "source/statement_text.h"

#include "common/text.h"

namespace odbc2vok::source {

namespace {

bool IsDelimiter(char c) {
  return c == '\r' || c == '\n' || c == ' ' || c == ')' || c == ',' || c == ';' || c == '=';
}

bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '@' || c == '_';
}

}  // namespace

ScannedStatement ScanStatement(const std::string& sql) {
  // The text is taken line by line, each line ended by CR LF, as the
  // statement's list of lines holds it.
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < sql.size()) {
    size_t end = sql.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(sql.substr(pos));
      break;
    }
    lines.push_back(sql.substr(pos, end - pos));
    pos = end + ((sql[end] == '\r' && end + 1 < sql.size() && sql[end + 1] == '\n') ? 2 : 1);
  }

  ScannedStatement scanned;
  scanned.lines = lines.size();
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";

  // The parameter scan rewrites ":name" outside quotes to "?" and "::" to ":";
  // beside it runs the search for the word after FROM or INTO.
  std::vector<std::string> words;
  std::string word;
  auto end_word = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  bool quoted = false;
  size_t i = 0;
  while (i < joined.size()) {
    char c = joined[i];
    if (c == ':' && !quoted) {
      if (i + 1 < joined.size() && joined[i + 1] == ':') {
        scanned.text += ':';
        i += 2;
        continue;
      }
      size_t start = i + 1;
      size_t j = start;
      while (j < joined.size() && !(IsDelimiter(joined[j]) && !quoted)) {
        if (joined[j] == '\'' || joined[j] == '"') quoted = !quoted;
        ++j;
      }
      std::string name = joined.substr(start, j - start);
      for (char q : {'\'', '"'}) {
        if (!name.empty() && name.front() == q) {
          name.erase(0, 1);
          if (!name.empty() && name.back() == q) name.pop_back();
        }
      }
      scanned.parameters.push_back(name);
      scanned.text += '?';
      if (j < joined.size()) scanned.text += joined[j];  // the delimiter stays
      i = j + 1;
      continue;
    }
    if (c == '\'' || c == '"') quoted = !quoted;
    if (IsDelimiter(c)) {
      end_word();
    } else if (IsWordCharacter(c)) {
      word += c;
    }
    scanned.text += c;
    ++i;
  }
  end_word();

  scanned.target_table.clear();
  for (size_t w = 0; w + 1 < words.size(); ++w) {
    if (SameText(words[w], "FROM") || SameText(words[w], "INTO")) {
      scanned.target_table = words[w + 1];
      break;
    }
  }
  return scanned;
}

bool ReadsRowsOnce(const std::string& sql) {
  std::string head = sql.substr(0, 10);
  for (char& c : head) c = AsciiLower(c);
  return head.find("select ") != std::string::npos;
}

}  // namespace odbc2vok::source
