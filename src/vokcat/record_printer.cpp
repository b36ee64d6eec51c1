#include "vokcat/record_printer.h"

#include <algorithm>
#include <set>

#include "platform/code_page.h"

namespace odbc2vok::vokcat {

namespace {

// Characters, not bytes, line the table up.
size_t Characters(const std::string& utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

size_t ShownWidth(const FieldLayout& field) {
  switch (field.kind) {
    case FieldKind::kDays: return 10;
    case FieldKind::kPackedDecimal: return field.width * 2 + 1;
    default: return field.width;
  }
}

// A table row is one line of the screen: a line break or tab inside a value
// would tear it apart, so they are written as \n, \r and \t, and a backslash
// as \\ so that a reader can tell the two apart.
std::string TableCell(const std::string& value) {
  if (value.find_first_of("\n\r\t\\") == std::string::npos) return value;
  std::string text;
  for (char c : value) {
    switch (c) {
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      case '\\': text += "\\\\"; break;
      default: text += c;
    }
  }
  return text;
}

// Quoted where the value holds the separator, a quote or a line break, the
// quotes doubled.
std::string CsvCell(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string text = "\"";
  for (char c : value) {
    text += c;
    if (c == '"') text += '"';
  }
  return text + "\"";
}

// TSV has no quoting: a tab or line break in a value becomes a blank.
std::string TsvCell(const std::string& value) {
  std::string text = value;
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// What the decoders give for numbers: an optional minus, digits without
// leading zeros, optionally a fraction. Anything else (a damaged field) is
// printed as a string rather than as a number JSON would refuse.
bool IsJsonNumber(const std::string& text) {
  size_t i = 0;
  const size_t n = text.size();
  auto digit = [&](size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  if (i < n && text[i] == '-') ++i;
  if (!digit(i)) return false;
  if (text[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  if (i < n && text[i] == '.') {
    ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == n;
}

// The value as JSON by its field's type. A blank integer and the day number
// -1 are NULL; a blank text field is written as an empty string, since an
// empty text and a NULL are the same blanks in the file, and so is a packed
// decimal 0.
std::string JsonValue(FieldKind kind, const std::string& value) {
  switch (kind) {
    case FieldKind::kNumber:
      if (value.empty()) return "null";
      return IsJsonNumber(value) ? value : JsonString(value);
    case FieldKind::kPackedDecimal:
      return IsJsonNumber(value) ? value : JsonString(value);
    case FieldKind::kDays:
      return value.empty() ? "null" : JsonString(value);
    case FieldKind::kText:
      break;
  }
  return JsonString(value);
}

}  // namespace

std::string JsonString(const std::string& value) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = "\"";
  const auto* bytes = reinterpret_cast<const unsigned char*>(value.data());
  for (size_t i = 0; i < value.size();) {
    const unsigned char c = bytes[i];
    if (c >= 0x80) {
      size_t span = 0;
      const size_t length = platform::Utf8Character(bytes + i, value.size() - i, span);
      if (length == 0) {
        text += "\\ufffd";
        i += span;
      } else {
        text.append(value, i, length);
        i += length;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"': text += "\\\""; break;
      case '\\': text += "\\\\"; break;
      case '\n': text += "\\n"; break;
      case '\r': text += "\\r"; break;
      case '\t': text += "\\t"; break;
      case '\b': text += "\\b"; break;
      case '\f': text += "\\f"; break;
      default:
        if (c < 0x20) {
          text += "\\u00";
          text += kHex[c >> 4];
          text += kHex[c & 0x0F];
        } else {
          text += static_cast<char>(c);
        }
    }
  }
  return text + "\"";
}

RecordPrinter::RecordPrinter(OutputFormat format, const std::vector<FieldLayout>& fields,
                             std::vector<std::string> names)
    : format_(format), names_(std::move(names)) {
  for (size_t i = 0; i < fields.size(); ++i) {
    kinds_.push_back(fields[i].kind);
    widths_.push_back(std::max(Characters(TableCell(names_[i])), ShownWidth(fields[i])));
  }
  // A query may give two columns one name; a JSON reader would keep only one
  // of their values, so the later ones are numbered: "id", "id_2".
  std::set<std::string> taken(names_.begin(), names_.end());
  std::set<std::string> used;
  for (const std::string& name : names_) {
    std::string key = name;
    for (int n = 2; used.count(key) > 0; ++n) {
      key = name + "_" + std::to_string(n);
      if (taken.count(key) > 0) key = name;  // another column's own name: try the next number
    }
    used.insert(key);
    json_keys_.push_back(JsonString(key));
  }
}

std::string RecordPrinter::Header() const {
  if (format_ == OutputFormat::kJson) return std::string();
  return Line(names_);
}

std::string RecordPrinter::Record(const std::vector<std::string>& values) const {
  if (format_ != OutputFormat::kJson) return Line(values);
  std::string line = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ',';
    line += json_keys_[i];
    line += ':';
    line += JsonValue(kinds_[i], values[i]);
  }
  return line + "}\n";
}

std::string RecordPrinter::Line(const std::vector<std::string>& cells) const {
  std::string line;
  for (size_t i = 0; i < cells.size(); ++i) {
    switch (format_) {
      case OutputFormat::kTable: {
        if (i > 0) line += " | ";
        std::string cell = TableCell(cells[i]);
        const size_t shown = Characters(cell);
        if (shown < widths_[i]) cell.append(widths_[i] - shown, ' ');
        line += cell;
        break;
      }
      case OutputFormat::kCsv:
        if (i > 0) line += ',';
        line += CsvCell(cells[i]);
        break;
      case OutputFormat::kTsv:
        if (i > 0) line += '\t';
        line += TsvCell(cells[i]);
        break;
      case OutputFormat::kJson:
        break;
    }
  }
  if (format_ == OutputFormat::kTable) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  return line + "\n";
}

}  // namespace odbc2vok::vokcat
