// vokcat (--setup SETUPFILE | --form "form ...") [--codepage N] [--table | --csv | --tsv | --json] VOKFILE
//
// Prints the records of a Vok ISAM file field by field, laid out by the
// descriptors that odbc2vok wrote into the setup file, or by a FORM descriptor.
// Text leaves in UTF-8, decoded from the code page the file was written in.
// Exits 0 after printing, 1 when the file is damaged or does not fit the
// layout or the output cannot be written, 2 when the command line is not
// understood.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "setup/command_line.h"
#include "setup/settings.h"
#include "setup/setup_file.h"
#include "vokcat/record_printer.h"
#include "vokcat/vok_reader.h"

namespace {

using odbc2vok::vokcat::FieldLayout;
using odbc2vok::vokcat::OutputFormat;
using odbc2vok::vokcat::RecordPrinter;

constexpr const char* kUsage =
    "usage: vokcat (--setup SETUPFILE | --form \"form ...\") [--codepage N] [--table | --csv | --tsv | --json] VOKFILE\n"
    "       vokcat -h | --help | -v | --version\n";
constexpr const char* kHelp =
    "\n"
    "Checks a Vok ISAM file and prints its records field by field, with the layout\n"
    "from the [data] section of the job's setup file (--setup) or from a layout\n"
    "descriptor such as 'C 10,2*N 11,PD 8.5' (--form, whose fields are named F1,\n"
    "F2, ...). The layout must cover the file's records exactly. Text is decoded\n"
    "from the job's code page (--codepage, else the codepage the export wrote into\n"
    "[data], else the setup file's CodePage, else the settings file's, else 1252)\n"
    "and printed in UTF-8.\n"
    "  --table  aligned columns and a record count (the default); a line break,\n"
    "           tab or backslash in a value is shown as \\n, \\r, \\t or \\\\\n"
    "  --csv    comma-separated values, quoted where needed\n"
    "  --tsv    tab-separated values; a tab or line break in a value becomes a blank\n"
    "  --json   JSON Lines: one object a record, keyed by column name; integers and\n"
    "           packed decimals as numbers, text and dates as strings, a blank\n"
    "           integer and the NULL date as null\n"
    "  -h, --help     this text\n"
    "  -v, --version  the version\n"
    "Columns whose values the export cut to their field ([data] cut) are named\n"
    "after the table, or on standard error beside the other forms.\n"
    "Exit status: 0 printed; 1 unreadable or damaged file, a layout that does not\n"
    "fit it, or output that could not be written; 2 bad command line.\n"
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

// Written by length: a NUL inside a value must not end the line early.
void Print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// A command line vokcat cannot follow: what is wrong, then the usage.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "vokcat: %s\n", problem.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// Reading the setup file's keys cannot tell a missing file from one without
// [data]; a person who mistyped the name should hear about the name.
void CheckSetupFile(const std::string& shown, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  const int error = errno;
  if (file != nullptr) std::fclose(file);
  if (file == nullptr || !odbc2vok::platform::FileExists(path)) {
    throw std::runtime_error("cannot read setup file \"" + shown + "\": " +
                             odbc2vok::platform::ErrorText(file == nullptr ? error : EISDIR));
  }
}

// What the command line asks for.
struct Options {
  std::string setup_file, form, vok_file, code_page;
  OutputFormat format = OutputFormat::kTable;
};

// Reads the command line into |options|; an exit status where vokcat is done
// already (the help, the version, a command line it cannot follow).
std::optional<int> ParseArguments(int argc, char* argv[], Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "-h" || argument == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    } else if (argument == "-v" || argument == "--version") {
      std::printf("vokcat %s\n", ODBC2VOK_VERSION);
      return 0;
    } else if (argument == "--setup" || argument == "--form" || argument == "--codepage") {
      if (i + 1 >= argc) return UsageError(argument + " needs a value");
      std::string& value = argument == "--setup"  ? options.setup_file
                           : argument == "--form" ? options.form
                                                  : options.code_page;
      value = argv[++i];
    } else if (argument == "--csv") {
      options.format = OutputFormat::kCsv;
    } else if (argument == "--tsv") {
      options.format = OutputFormat::kTsv;
    } else if (argument == "--json") {
      options.format = OutputFormat::kJson;
    } else if (argument == "--table") {
      options.format = OutputFormat::kTable;
    } else if (!argument.empty() && argument.front() == '-') {
      return UsageError("unknown option " + argument);
    } else if (!options.vok_file.empty()) {
      return UsageError("one file at a time: " + options.vok_file + " and " + argument);
    } else if (argument.empty()) {
      return UsageError("the file name is empty");
    } else {
      options.vok_file = argument;
    }
  }
  if (options.setup_file.empty() && options.form.empty()) {
    return UsageError("name the layout with --setup FILE or --form 'C 10,N 11'");
  }
  if (!options.setup_file.empty() && !options.form.empty()) {
    return UsageError("name the layout with --setup or --form, not both");
  }
  if (options.vok_file.empty()) return UsageError("name the Vok ISAM file to print");
  return std::nullopt;
}

// Every file's records must be what |fields| lay out.
void CheckLayoutFits(const Options& options, const std::vector<FieldLayout>& fields,
                     const odbc2vok::vokcat::VokFile& file) {
  // Every file but the 4 bytes of an empty export names its record length; a
  // layout of another length would print the bytes of one field as another's.
  if (file.bytes.size() > odbc2vok::vok::kCountSize) {
    size_t end = 0;
    for (const FieldLayout& field : fields) end = std::max(end, field.position - 1 + field.width);
    if (end != file.record_length) {
      throw std::runtime_error(std::string(options.form.empty() ? "the [data] form's" : "the form's") +
                               " fields add up to " + std::to_string(end) + " characters, the file's records are " +
                               std::to_string(file.record_length));
    }
  }
}

// Prints every record of |file| by |fields|, then what the table ends with.
void PrintRecords(const Options& options, const std::vector<FieldLayout>& fields,
                  const odbc2vok::vokcat::VokFile& file) {
  odbc2vok::platform::TextConverter to_utf8(FileCodePage(options.code_page, options.setup_file),
                                            odbc2vok::platform::kUtf8CodePage);
  std::vector<std::string> names;
  for (const FieldLayout& field : fields) names.push_back(to_utf8.Convert(field.name));
  const RecordPrinter printer(options.format, fields, std::move(names));
  Print(printer.Header());
  std::vector<std::string> values(fields.size());
  for (int32_t k = 0; k < file.record_count; ++k) {
    std::string_view record = file.Record(static_cast<size_t>(k));
    for (size_t i = 0; i < fields.size(); ++i) {
      values[i] = odbc2vok::vokcat::DecodeField(fields[i], record);
      if (fields[i].kind == odbc2vok::vokcat::FieldKind::kText) values[i] = to_utf8.Convert(values[i]);
    }
    Print(printer.Record(values));
  }
  if (options.format == OutputFormat::kTable) {
    std::fprintf(stdout, "(%d record%s)\n", file.record_count, file.record_count == 1 ? "" : "s");
  }
  // Values the export cut to their field are not whole here: say which, where
  // the records leave the table, and on the error stream beside the values.
  const std::string cut = options.setup_file.empty()
                              ? std::string()
                              : odbc2vok::setup::ReadText(options.setup_file, "data", "cut", "");
  if (!cut.empty()) {
    std::fprintf(options.format == OutputFormat::kTable ? stdout : stderr, "(values cut to their field: %s)\n",
                 to_utf8.Convert(cut).c_str());
  }
}

int Run(int argc, char* argv[]) {
  Options options;
  if (const std::optional<int> done = ParseArguments(argc, argv, options)) return *done;
  if (!options.setup_file.empty()) {
    const std::string shown = options.setup_file;
    // A bare name means the current directory here, not the profile directory.
    if (options.setup_file.find('/') == std::string::npos) options.setup_file = "./" + options.setup_file;
    CheckSetupFile(shown, options.setup_file);
  }
  const std::vector<FieldLayout> fields = options.form.empty()
                                              ? odbc2vok::vokcat::LayoutFromSetup(options.setup_file)
                                              : odbc2vok::vokcat::ParseForm(options.form);
  auto bytes = odbc2vok::platform::ReadWholeFile(options.vok_file);
  if (!bytes) throw std::runtime_error("cannot read " + options.vok_file);
  const odbc2vok::vokcat::VokFile file = odbc2vok::vokcat::CheckFile(std::move(*bytes));
  CheckLayoutFits(options, fields, file);
  PrintRecords(options, fields, file);
  // Records that did not reach a full disk or a closed pipe were not printed.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    throw std::runtime_error(std::string("cannot write the records: ") +
                             (errno != 0 ? odbc2vok::platform::ErrorText(errno) : "write error"));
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
