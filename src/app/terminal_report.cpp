#include "app/terminal_report.h"

#include "export/progress.h"
#include "platform/files.h"
#include "platform/terminal.h"

namespace odbc2vok {

namespace {

// A line from the start of the terminal's line: a progress line, of this
// process or of a helper that ended before it could clear it, is blanked
// first. Without a terminal there is nothing to clear.
std::string Line(const std::string& text) {
  const std::string line = text + "\n";
  return platform::ErrorStreamIsTerminal() ? std::string(platform::LineClearing()) + line : line;
}

}  // namespace

std::string FailureOutput(const std::string& error) { return Line("odbc2vok: " + error); }

void TellFailure(const std::string& error) { platform::WriteToErrorStream(FailureOutput(error)); }

void TellNoSetupFile(const std::string& argument, const std::string& fallback_file) {
  const std::string what = argument.empty() ? "no setup file given" : "no setup file " + argument;
  TellFailure(what + " (reported in " + fallback_file + "); see odbc2vok --help");
}

void TellSuccess(const std::string& output_path, const exporter::ExportResult& result) {
  if (!platform::ErrorStreamIsTerminal()) return;
  platform::WriteToErrorStream(
      Line(SuccessLine(platform::FullPath(output_path), platform::FileSize(output_path), result)));
}

std::string SuccessLine(const std::string& full_path, int64_t bytes, const exporter::ExportResult& result) {
  using exporter::Grouped;
  std::string line = "odbc2vok: " + Grouped(static_cast<uint64_t>(result.rows)) + (result.rows == 1 ? " row" : " rows") + " to " + full_path;
  if (bytes >= 0) line += " (" + Grouped(static_cast<uint64_t>(bytes)) + " bytes)";
  if (!result.form.empty()) line += ", form " + result.form;
  if (!result.cut.empty()) line += "; cut " + result.cut;
  if (!result.omitted.empty()) {
    line += "; omitted ";
    for (size_t i = 0; i < result.omitted.size(); ++i) line += (i == 0 ? "" : ",") + result.omitted[i];
  }
  if (result.replaced > 0) line += "; replaced " + std::to_string(result.replaced);
  return line;
}

}  // namespace odbc2vok
