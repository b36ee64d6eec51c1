/*
 * Turns texts of the setup file into typed choices, trying the settings file's text next and a
 * default last. A bad value comes back as false with a refusal text, not as an exception.
 * ChooseValue pairs a key with its parser, so the accepted range lives in the parser.
 * ReadDataFileDrivers stands apart: it splits lists from the settings file and refuses nothing.
 */
#include "setup/job_choices.h"

#include <cstdint>

#include "common/convert.h"
#include "platform/code_page.h"
#include "setup/command_line.h"
#include "setup/setup_file.h"
#include "setup/statement_source.h"

namespace odbc2vok::setup {

namespace {

constexpr const char* kNoStatement = "No SQL statement defined";

// A choice of the job: [setup] |key|, else the settings file's |fallback|,
// else |result| as it is. False, with the refusal naming |accepted|, for a
// value that |parse| does not take.
template <typename T>
bool ChooseValue(const std::string& setup_path, const char* key, const std::string& fallback,
                 bool (*parse)(const std::string&, T&), const char* accepted, T& result, std::string& refusal) {
  // A key that is present but blank falls back just as a missing one does.
  std::string value = Trim(ReadText(setup_path, "setup", key, ""));
  if (value.empty()) value = fallback;
  // Empty here means that neither file gives a value, so |result| keeps the caller's default.
  if (value.empty() || parse(value, result)) return true;
  refusal = std::string("Invalid ") + key + " value '" + value + "' (" + accepted + ")";
  return false;
}

// A time limit in seconds: a whole number from 0 (no limit).
bool ParseSeconds(const std::string& value, int& seconds) {
  int32_t number = 0;
  // The digits test keeps out signs and hexadecimal, which TryStrToInt would take: "-5" and "$1E"
  // stop there. "2147483648" passes it but exceeds 32 bits, so the conversion fails.
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(value, number)) {
    return false;
  }
  seconds = number;
  return true;
}

}  // namespace

bool ChooseCodePage(const std::string& setup_path, const Settings& settings, int& code_page, std::string& refusal) {
  std::string value = Trim(ReadText(setup_path, "setup", "CodePage", ""));
  if (value.empty()) value = settings.code_page;
  if (value.empty()) {
    code_page = platform::DefaultCodePage();
    return true;
  }
  if (!ParseCodePage(value, code_page)) {
    refusal = "Unsupported code page '" + value + "'";
    return false;
  }
  return true;
}

bool ReadJobChoices(const std::string& setup_path, const Settings& settings, JobChoices& choices,
                    std::string& refusal) {
  choices.output_path = Trim(ReadText(setup_path, "setup", "VokFile", ""));
  // A statement that is refused gives its own reason, even when VokFile is empty too.
  if (!ReadStatement(setup_path, choices.statement, refusal)) return false;
  if (choices.output_path.empty() || choices.statement.empty()) {
    refusal = kNoStatement;
    return false;
  }
  // The chain stops at the first refusal and leaves the later fields as they were, so |choices| is
  // only partly filled on false.
  return ChooseValue(setup_path, "LongNumbers", settings.long_numbers, ParseLongNumbers, "0 or 1",
                     choices.long_numbers, refusal) &&
         ChooseValue(setup_path, "RoundDecimals", settings.round_decimals, ParseSwitch, "0 or 1",
                     choices.round_decimals, refusal) &&
         ChooseValue(setup_path, "MemoWidth", settings.memo_width, ParseMemoWidth, "1 to 8192", choices.memo_width,
                     refusal) &&
         ChooseValue(setup_path, "StreamResults", settings.stream_results, ParseSwitch, "0 or 1",
                     choices.stream_results, refusal) &&
         ChooseValue(setup_path, "QueryTimeout", settings.query_timeout, ParseSeconds, "seconds, 0 for none",
                     choices.query_timeout, refusal) &&
         ChooseValue(setup_path, "LoginTimeout", settings.login_timeout, ParseSeconds, "seconds, 0 for none",
                     choices.login_timeout, refusal);
}

std::map<std::string, std::vector<std::string>> ReadDataFileDrivers(const Settings& settings,
                                                                    const std::vector<std::string>& extensions) {
  std::map<std::string, std::vector<std::string>> drivers;
  if (settings.file.empty()) return drivers;
  for (const std::string& extension : extensions) {
    const std::string list = ReadText(settings.file, "DataFileDrivers", extension, "");
    std::vector<std::string> names;
    // The bound is <= so that an empty last piece ends the loop normally. "A;;B" has size 4: the
    // pieces start at 0, 2 and 3, the middle one is blank and dropped, and start becomes 5.
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      const std::string name = Trim(list.substr(start, end - start));
      if (!name.empty()) names.push_back(name);
      start = end + 1;
    }
    if (!names.empty()) drivers[extension] = names;
  }
  return drivers;
}

}  // namespace odbc2vok::setup
