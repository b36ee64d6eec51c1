// vokcat [--setup SETUPFILE | --form "form ..."] [--csv | --tsv | --table] VOKFILE
//
// Prints the records of a Vok ISAM file field by field, laid out by the
// descriptors that odbc2vok wrote into the setup file, or by a FORM descriptor.
// Exits 0 after printing, 1 when the file is damaged or the arguments are wrong.
#include <cstdio>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "vokcat/vok_reader.h"

namespace {

using odbc2vok::vokcat::FieldLayout;

enum class Format { kTable, kCsv, kTsv };

constexpr const char* kUsage =
    "usage: vokcat [--setup SETUPFILE | --form \"form ...\"] [--csv | --tsv | --table] VOKFILE\n";

std::string Quoted(const std::string& value, Format format) {
  if (format == Format::kTsv) {
    std::string text = value;
    for (char& c : text) {
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
  }
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string text = "\"";
  for (char c : value) {
    text += c;
    if (c == '"') text += '"';
  }
  return text + "\"";
}

size_t ShownWidth(const FieldLayout& field) {
  switch (field.kind) {
    case odbc2vok::vokcat::FieldKind::kDays: return 10;
    case odbc2vok::vokcat::FieldKind::kPackedDecimal: return field.width * 2 + 1;
    default: return field.width;
  }
}

void PrintRow(const std::vector<std::string>& values, const std::vector<size_t>& widths, Format format) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (format == Format::kTable) {
      if (i > 0) line += " | ";
      std::string cell = values[i];
      if (cell.size() < widths[i]) cell.append(widths[i] - cell.size(), ' ');
      line += cell;
    } else {
      if (i > 0) line += format == Format::kCsv ? "," : "\t";
      line += Quoted(values[i], format);
    }
  }
  if (format == Format::kTable) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  std::fputs((line + "\n").c_str(), stdout);
}

int Run(int argc, char* argv[]) {
  std::string setup_file, form, vok_file;
  Format format = Format::kTable;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--setup" && i + 1 < argc) {
      setup_file = argv[++i];
    } else if (argument == "--form" && i + 1 < argc) {
      form = argv[++i];
    } else if (argument == "--csv") {
      format = Format::kCsv;
    } else if (argument == "--tsv") {
      format = Format::kTsv;
    } else if (argument == "--table") {
      format = Format::kTable;
    } else if (!argument.empty() && argument.front() != '-' && vok_file.empty()) {
      vok_file = argument;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (vok_file.empty() || setup_file.empty() == form.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  // A bare name means the current directory here, not the profile directory.
  if (!setup_file.empty() && setup_file.find('/') == std::string::npos) setup_file = "./" + setup_file;
  std::vector<FieldLayout> fields = form.empty() ? odbc2vok::vokcat::LayoutFromSetup(setup_file)
                                                 : odbc2vok::vokcat::ParseForm(form);
  auto bytes = odbc2vok::platform::ReadWholeFile(vok_file);
  if (!bytes) throw std::runtime_error("cannot read " + vok_file);
  odbc2vok::vokcat::VokFile file = odbc2vok::vokcat::CheckFile(std::move(*bytes));
  for (const FieldLayout& field : fields) {
    if (file.record_count > 0 && field.position - 1 + field.width > file.record_length) {
      throw std::runtime_error("field " + field.name + " at position " + std::to_string(field.position) +
                               " runs past the record length " + std::to_string(file.record_length));
    }
  }

  std::vector<std::string> names;
  std::vector<size_t> widths;
  for (const FieldLayout& field : fields) {
    names.push_back(field.name);
    widths.push_back(std::max(field.name.size(), ShownWidth(field)));
  }
  PrintRow(names, widths, format);
  std::vector<std::string> values(fields.size());
  for (int32_t k = 0; k < file.record_count; ++k) {
    std::string_view record = file.Record(static_cast<size_t>(k));
    for (size_t i = 0; i < fields.size(); ++i) values[i] = odbc2vok::vokcat::DecodeField(fields[i], record);
    PrintRow(values, widths, format);
  }
  if (format == Format::kTable) {
    std::fprintf(stdout, "(%d record%s)\n", file.record_count, file.record_count == 1 ? "" : "s");
  }
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "vokcat: %s\n", failure.what());
    return 1;
  }
}
