// What a job's setup file, else the program's settings file, asks of the job
// beyond its data source and login: its output, its statement, its code page,
// the rules for its values and its time limits. Each key is checked as it is
// read, and the first value that is not accepted refuses the job.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "setup/settings.h"

namespace odbc2vok::setup {

struct JobChoices {
  std::string output_path;
  std::string statement;
  int code_page = 0;
  // BIGINT columns are exported (without it they get no field, as they
  // always did).
  bool long_numbers = false;
  // Packed decimals are rounded, not cut.
  bool round_decimals = false;
  // Characters of a memo field.
  int memo_width = kDefaultMemoWidth;
  // Results read as they are fetched, where the driver reads them whole by
  // default: on unless the job or the settings say 0.
  bool stream_results = true;
  // Time limits of the statement and of the connect, in seconds: none (0)
  // unless set.
  int query_timeout = 0;
  int login_timeout = 0;
};

// The job's code page: [setup] CodePage, else the settings file's, else the
// platform's default. False, with the refusal, for a value that names no
// supported code page. Read first: every other text of the setup file is
// read in it.
bool ChooseCodePage(const std::string& setup_path, const Settings& settings, int& code_page, std::string& refusal);

// The rest of the job's choices, each checked in turn; false with the
// refusal of the first that is not accepted.
bool ReadJobChoices(const std::string& setup_path, const Settings& settings, JobChoices& choices,
                    std::string& refusal);

// The driver names that the settings file gives for data files of each of
// |extensions|, in section [DataFileDrivers], separated by ";"
// (".mdb=My Access Driver"): the extensions it names, each with its names.
std::map<std::string, std::vector<std::string>> ReadDataFileDrivers(const Settings& settings,
                                                                    const std::vector<std::string>& extensions);

}  // namespace odbc2vok::setup
