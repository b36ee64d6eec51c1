#include "app/terminal_report.h"

#include "platform/files.h"
#include "platform/terminal.h"

namespace odbc2vok {

namespace {

// 134128 as "134,128": counts of rows and bytes are read at a glance.
std::string Grouped(uint64_t number) {
  std::string digits = std::to_string(number);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// A line for the terminal, from its start: a progress line that the job had
// no chance to clear (the watchdog ends it where it hangs) is written over.
void Tell(const std::string& line) {
  if (!platform::ErrorStreamIsTerminal()) return;
  platform::WriteToErrorStream("\r" + line + "\n");
}

}  // namespace

void TellFailure(const std::string& error) { Tell("odbc2vok: " + error); }

std::string FailureLine(const std::string& error) {
  if (!platform::ErrorStreamIsTerminal()) return std::string();
  return "\r" + std::string("odbc2vok: ") + error + "\n";
}

void TellSuccess(const std::string& output_path, const exporter::ExportResult& result) {
  if (!platform::ErrorStreamIsTerminal()) return;
  Tell(SuccessLine(platform::FullPath(output_path), platform::FileSize(output_path), result));
}

std::string SuccessLine(const std::string& full_path, int64_t bytes, const exporter::ExportResult& result) {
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
