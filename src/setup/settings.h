// The program's own settings, from odbc2vok.ini beside the program (else
// /etc/odbc2vok.ini), section [Settings]. Read once at start-up.
#pragma once

#include <string>

namespace odbc2vok::setup {

struct Settings {
  // The settings file read, for sections read when a job needs them: empty
  // without one.
  std::string file;
  // User name and password of a job that names none; empty without a settings file.
  std::string fallback_credential;
  // Driver manager library; the environment variable ODBC2VOK_DRIVER_MANAGER
  // overrides it. Empty when neither names one: the platform's own
  // (libodbc.so.2, ODBC32.DLL) then stands.
  std::string driver_manager;
  // The code page of a job whose setup file names none, as written; empty
  // leaves the platform's default.
  std::string code_page;
  // LongNumbers, RoundDecimals and MemoWidth of a job whose setup file names
  // none, as written.
  std::string long_numbers;
  std::string round_decimals;
  std::string memo_width;
  // StreamResults, QueryTimeout and LoginTimeout of a job whose setup file
  // names none, as written.
  std::string stream_results;
  std::string query_timeout;
  std::string login_timeout;

  static Settings Load(const std::string& program_directory);
};

// A CodePage value: a supported Windows code page number, written in decimal
// digits alone. False for anything else.
bool ParseCodePage(const std::string& value, int& code_page);

// A LongNumbers value: a whole number, 0 for off and any other for on. False
// for anything else.
bool ParseLongNumbers(const std::string& value, bool& long_numbers);

// A switch such as RoundDecimals: 0 or 1. False for anything else.
bool ParseSwitch(const std::string& value, bool& on);

// A MemoWidth value: a whole number from 1 to kMaxMemoWidth. False for
// anything else. Without one a memo field holds kDefaultMemoWidth.
inline constexpr int kDefaultMemoWidth = 10;
inline constexpr int kMaxMemoWidth = 8192;
bool ParseMemoWidth(const std::string& value, int& memo_width);

}  // namespace odbc2vok::setup
