/*
 * Treats a profile file's bytes as a list of classified lines: each lookup or write splits the
 * text afresh, finds the first matching section and walks its lines. Nothing is kept between
 * calls, so a caller that writes twice must pass the first result into the second call. The lines
 * are views that together cover the text, which lets a write join them again around the one line
 * it swaps or adds. A byte-order mark is set aside before the split.
 */
#include "common/ini_text.h"

#include <vector>

#include "common/exceptions.h"
#include "common/text.h"

namespace odbc2vok::ini {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Editors that save UTF-8 put a byte-order mark in front of the first line.
// It is no part of that line (else "[setup]" would not be found), and a write
// keeps it where it was.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view WithoutByteOrderMark(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

enum class Kind { kOther, kSection, kKey };

// One line of the file with its line ending, and what it means.
struct Line {
  // The views point into the text that was split, which must outlive them; body and ending joined
  // over all lines give that text again.
  std::string_view body;
  std::string_view ending;
  Kind kind = Kind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // raw text after "=" of a key line
};

// Ends a line at CR LF, a lone CR or a lone LF. A text that closes with a line ending yields no
// empty line after it, and an empty text yields no lines.
std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    Line line;
    if (end == std::string_view::npos) {
      line.body = text.substr(pos);
      pos = text.size();
    } else {
      line.body = text.substr(pos, end - pos);
      size_t len = (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
      line.ending = text.substr(end, len);
      pos = end + len;
    }
    std::string_view content = TrimBlanks(line.body);
    if (!content.empty() && content.front() == '[') {
      line.kind = Kind::kSection;
      std::string_view inner = content.substr(1);
      // Without a closing bracket find gives npos and the rest of the line is the name; text after
      // the bracket is ignored, so "[ a ] x" names "a".
      line.name = TrimBlanks(inner.substr(0, inner.find(']')));
    } else if (!content.empty() && content.front() != ';') {
      // The first "=" splits the line, so "a=b=c" is key "a" with value "b=c". A line without one
      // stays kOther, which lookups skip and writes copy.
      size_t eq = line.body.find('=');
      if (eq != std::string_view::npos) {
        line.kind = Kind::kKey;
        line.name = TrimBlanks(line.body.substr(0, eq));
        line.value = line.body.substr(eq + 1);
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// The index range [first, last) of the lines of the first matching section
// (after its header line), or nothing.
struct Range {
  size_t header, first, last;
};

// A later section of the same name is never reached: the range stops at the next header, whatever
// its name.
std::optional<Range> FindSection(const std::vector<Line>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != Kind::kSection || !SameText(lines[i].name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != Kind::kSection) ++end;
    return Range{i, i + 1, end};
  }
  return std::nullopt;
}

std::string_view Unquote(std::string_view value) {
  value = TrimBlanks(value);
  // The size test keeps a lone quote from counting as both ends of a pair. Blanks inside the
  // quotes survive, since trimming came first.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

// Goes through KeyNames to share its size limit; ReadValue scans the whole section and has no such
// limit.
bool KeyPresent(std::string_view text, std::string_view section, std::string_view key) {
  for (const std::string& name : KeyNames(text, section)) {
    if (SameText(name, key)) return true;
  }
  return false;
}

std::vector<std::string> KeyNames(std::string_view text, std::string_view section) {
  std::vector<Line> lines = SplitLines(WithoutByteOrderMark(text));
  std::vector<std::string> names;
  auto range = FindSection(lines, section);
  if (!range) return names;
  size_t used = 0;
  for (size_t i = range->first; i < range->last; ++i) {
    if (lines[i].kind != Kind::kKey) continue;
    // Counts the zero byte after each name: 3276 names of four characters take 16380 bytes, and
    // one more would make 16385, past the 16383 available.
    used += lines[i].name.size() + 1;
    if (used > kKeyListBlock - 1) break;  // this name and all after it do not fit
    names.emplace_back(lines[i].name);
  }
  return names;
}

std::optional<std::string> ReadValue(std::string_view text, std::string_view section,
                                     std::string_view key) {
  std::vector<Line> lines = SplitLines(WithoutByteOrderMark(text));
  auto range = FindSection(lines, section);
  if (!range) return std::nullopt;
  for (size_t i = range->first; i < range->last; ++i) {
    if (lines[i].kind == Kind::kKey && SameText(lines[i].name, key)) {
      std::string_view value = Unquote(lines[i].value);
      // The cut comes after unquoting, so the enclosing quotes do not use up the limit.
      return std::string(value.substr(0, kMaxValueLength));
    }
  }
  return std::nullopt;
}

namespace {

// WriteValue on the lines after any byte-order mark.
std::string WriteLines(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view value) {
  std::vector<Line> lines = SplitLines(text);
  // The first line that has an ending decides for new lines, also where the file mixes several
  // kinds.
  std::string_view newline = "\n";
  for (const Line& line : lines) {
    if (!line.ending.empty()) {
      newline = line.ending;
      break;
    }
  }

  // Joins the lines again, with the body of line |replace| swapped and |insertion| put behind line
  // |insert_after|. Passing kNone, an index no line can have, switches either off. A swapped line
  // keeps its own ending, even a missing one.
  auto assemble = [&](size_t replace, std::string_view replacement, size_t insert_after,
                      std::string_view insertion) {
    std::string out;
    out.reserve(text.size() + replacement.size() + insertion.size() + 4);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i == replace) {
        out.append(replacement);
      } else {
        out.append(lines[i].body);
      }
      // The file's last line may lack an ending; without one here the new key would run on from
      // it: "x=1" plus "y=2" would become "x=1y=2".
      if (i == insert_after && lines[i].ending.empty()) {
        out.append(newline);
      } else {
        out.append(lines[i].ending);
      }
      if (i == insert_after) out.append(insertion);
    }
    return out;
  };
  constexpr size_t kNone = static_cast<size_t>(-1);

  if (auto range = FindSection(lines, section)) {
    // Starts at the header, so a section without keys gets the new one directly below it. Blank
    // lines and comments after the last key stay behind the insertion.
    size_t last_key = range->header;
    for (size_t i = range->first; i < range->last; ++i) {
      if (lines[i].kind != Kind::kKey) continue;
      if (SameText(lines[i].name, key)) {
        // The key keeps the file's spelling, but blanks around the name and the "=" go: " a = 1"
        // set to 2 becomes "a=2".
        std::string replacement(lines[i].name);
        replacement.append("=").append(value);
        return assemble(i, replacement, kNone, {});
      }
      last_key = i;
    }
    std::string insertion(key);
    insertion.append("=").append(value).append(newline);
    return assemble(kNone, {}, last_key, insertion);
  }

  std::string out(text);
  // The new header must begin a line of its own to be recognised as one; an empty text needs no
  // ending first.
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append(newline);
  out.append("[").append(section).append("]").append(newline);
  out.append(key).append("=").append(value).append(newline);
  return out;
}

}  // namespace

void RequireOneLine(std::string_view key, std::string_view value) {
  if (value.find_first_of("\r\n") == std::string_view::npos) return;
  throw ProfileWriteError("Unable to write " + std::string(key) + ": its value holds a line break");
}

std::string WriteValue(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view value) {
  RequireOneLine(key, value);
  const std::string_view lines = WithoutByteOrderMark(text);
  // The difference in size is the length of the mark, or zero without one, so this copies just the
  // mark.
  std::string out(text.substr(0, text.size() - lines.size()));
  return out.append(WriteLines(lines, section, key, value));
}

// Gives the lines raw, with comments, blank lines and quotes, and without the limits on key list
// and value length.
std::vector<std::string> SectionLines(std::string_view text, std::string_view section) {
  std::vector<Line> lines = SplitLines(WithoutByteOrderMark(text));
  std::vector<std::string> result;
  if (auto range = FindSection(lines, section)) {
    for (size_t i = range->first; i < range->last; ++i) result.emplace_back(lines[i].body);
  }
  return result;
}

}  // namespace odbc2vok::ini
