/*
 * Load gathers the settings as text without judging them, and the parsers below turn such text
 * into values when a job asks for it. A bad setting therefore refuses just the jobs that fall back
 * on it. On failure a parser leaves its output untouched.
 */
#include "setup/settings.h"

#include "platform/code_page.h"
#include "common/convert.h"
#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "setup/command_line.h"
#include "setup/setup_file.h"

namespace odbc2vok::setup {

Settings Settings::Load(const std::string& program_directory) {
  // Plain joining: |program_directory| must bring its closing delimiter, as ProgramDirectory gives
  // it.
  std::string file = program_directory + "odbc2vok.ini";
  if (!platform::FileExists(file)) file = "/etc/odbc2vok.ini";
  Settings settings;
  if (platform::FileExists(file)) settings.file = file;
  // Not trimmed, unlike the values from CodePage on: blanks at its ends may belong to the
  // credential.
  settings.fallback_credential = ReadText(file, "Settings", "FallbackCredential", "");
  settings.driver_manager = platform::Environment("ODBC2VOK_DRIVER_MANAGER");
  if (settings.driver_manager.empty()) {
    settings.driver_manager = ReadText(file, "Settings", "DriverManager", "");
  }
  settings.code_page = Trim(ReadText(file, "Settings", "CodePage", ""));
  settings.long_numbers = Trim(ReadText(file, "Settings", "LongNumbers", ""));
  settings.round_decimals = Trim(ReadText(file, "Settings", "RoundDecimals", ""));
  settings.memo_width = Trim(ReadText(file, "Settings", "MemoWidth", ""));
  settings.stream_results = Trim(ReadText(file, "Settings", "StreamResults", ""));
  settings.query_timeout = Trim(ReadText(file, "Settings", "QueryTimeout", ""));
  settings.login_timeout = Trim(ReadText(file, "Settings", "LoginTimeout", ""));
  return settings;
}

bool ParseCodePage(const std::string& value, int& code_page) {
  int32_t number = 0;
  // The order matters: |number| is looked up as a code page only once it is converted. "1252" can
  // pass, while "$4E4", the same number in hexadecimal, fails the digits test.
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
      !TryStrToInt(value, number) || !platform::IsSupportedCodePage(number)) {
    return false;
  }
  code_page = number;
  return true;
}

bool ParseLongNumbers(const std::string& value, bool& long_numbers) {
  int32_t number = 0;
  // No digits test here, so "-1" is on and "$0" is off.
  if (!TryStrToInt(value, number)) return false;
  long_numbers = number != 0;
  return true;
}

bool ParseSwitch(const std::string& value, bool& on) {
  // Compares the text itself, so "01" is refused although its number is 1.
  if (value != "0" && value != "1") return false;
  on = value == "1";
  return true;
}

bool ParseMemoWidth(const std::string& value, int& memo_width) {
  int32_t number = 0;
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(value, number) ||
      number < 1 || number > kMaxMemoWidth) {
    return false;
  }
  memo_width = number;
  return true;
}

}  // namespace odbc2vok::setup
