// vokcat [--setup SETUPFILE | --form "form ..."] [--codepage N] [--csv | --tsv | --table] VOKFILE
//
// Prints the records of a Vok ISAM file field by field, laid out by the
// descriptors that odbc2vok wrote into the setup file, or by a FORM descriptor.
// Text leaves in UTF-8, decoded from the code page the file was written in.
// Exits 0 after printing, 1 when the file is damaged or the arguments are wrong.
#include <cstdio>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "setup/command_line.h"
#include "setup/settings.h"
#include "setup/setup_file.h"
#include "vokcat/vok_reader.h"

namespace {

using odbc2vok::vokcat::FieldLayout;

enum class Format { kTable, kCsv, kTsv };

constexpr const char* kUsage =
    "usage: vokcat [--setup SETUPFILE | --form \"form ...\"] [--codepage N] [--csv | --tsv | --table] VOKFILE\n"
    "       vokcat --help | --version\n";
constexpr const char* kHelp =
    "\n"
    "Checks a Vok ISAM file and prints its records field by field, with the layout\n"
    "from the [data] section of the job's setup file (--setup) or from a layout\n"
    "descriptor (--form). Text is decoded from the job's code page (--codepage,\n"
    "else the codepage the export wrote into [data], else the setup file's\n"
    "CodePage, else the settings file's, else 1252) and printed in UTF-8.\n"
    "  --table  aligned columns and a record count (the default)\n"
    "  --csv    comma-separated values\n"
    "  --tsv    tab-separated values\n"
    "Columns whose values the export cut to their field ([data] cut) are named\n"
    "after the table, or on standard error beside CSV and TSV.\n"
    "Exit status: 0 printed, 1 unreadable or damaged file, 2 bad command line.\n"
    "See vokcat(1).\n";

// The code page the file's text is in: --codepage, else the one the export
// wrote down beside its layout, else the job's own setting, else the settings
// file's, else 1252. The export's own record comes first: the settings file
// of this installation need not be the one the job ran with.
int FileCodePage(const std::string& option, const std::string& setup_file) {
  std::string value = option;
  if (value.empty() && !setup_file.empty()) {
    value = odbc2vok::setup::Trim(odbc2vok::setup::ReadText(setup_file, "data", "codepage", ""));
  }
  if (value.empty() && !setup_file.empty()) {
    value = odbc2vok::setup::Trim(odbc2vok::setup::ReadText(setup_file, "setup", "CodePage", ""));
  }
  if (value.empty()) {
    const std::string program_directory = odbc2vok::setup::DirectoryPart(odbc2vok::platform::ProgramPath());
    value = odbc2vok::setup::Settings::Load(program_directory).code_page;
  }
  if (value.empty()) return 1252;
  int code_page = 0;
  if (!odbc2vok::setup::ParseCodePage(value, code_page)) {
    throw std::runtime_error("unsupported code page '" + value + "'");
  }
  return code_page;
}

// Characters, not bytes, line the table up.
size_t Characters(const std::string& utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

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
      const size_t shown = Characters(cell);
      if (shown < widths[i]) cell.append(widths[i] - shown, ' ');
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
  std::string setup_file, form, vok_file, code_page_option;
  Format format = Format::kTable;
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("vokcat %s\n", ODBC2VOK_VERSION);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--setup" && i + 1 < argc) {
      setup_file = argv[++i];
    } else if (argument == "--form" && i + 1 < argc) {
      form = argv[++i];
    } else if (argument == "--codepage" && i + 1 < argc) {
      code_page_option = argv[++i];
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

  odbc2vok::platform::TextConverter to_utf8(FileCodePage(code_page_option, setup_file),
                                            odbc2vok::platform::kUtf8CodePage);
  std::vector<std::string> names;
  std::vector<size_t> widths;
  for (const FieldLayout& field : fields) {
    names.push_back(to_utf8.Convert(field.name));
    widths.push_back(std::max(Characters(names.back()), ShownWidth(field)));
  }
  PrintRow(names, widths, format);
  std::vector<std::string> values(fields.size());
  for (int32_t k = 0; k < file.record_count; ++k) {
    std::string_view record = file.Record(static_cast<size_t>(k));
    for (size_t i = 0; i < fields.size(); ++i) {
      values[i] = odbc2vok::vokcat::DecodeField(fields[i], record);
      if (fields[i].kind == odbc2vok::vokcat::FieldKind::kText) values[i] = to_utf8.Convert(values[i]);
    }
    PrintRow(values, widths, format);
  }
  if (format == Format::kTable) {
    std::fprintf(stdout, "(%d record%s)\n", file.record_count, file.record_count == 1 ? "" : "s");
  }
  // Values the export cut to their field are not whole here: say which, where
  // the records leave the table, and on the error stream beside the values.
  const std::string cut =
      setup_file.empty() ? std::string() : odbc2vok::setup::ReadText(setup_file, "data", "cut", "");
  if (!cut.empty()) {
    std::fprintf(format == Format::kTable ? stdout : stderr, "(values cut to their field: %s)\n",
                 to_utf8.Convert(cut).c_str());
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
