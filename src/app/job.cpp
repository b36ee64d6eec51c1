#include "app/job.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/terminal_report.h"
#include "export/export_pass.h"
#include "platform/code_page.h"
#include "common/convert.h"
#include "common/exceptions.h"
#include "platform/files.h"
#include "platform/links.h"
#include "platform/profile.h"
#include "platform/terminal.h"
#include "common/text.h"
#include "setup/settings.h"
#include "setup/setup_file.h"
#include "setup/statement_source.h"
#include "source/data_file.h"
#include "source/database.h"
#include "source/driver_text.h"
#include "source/errors.h"
#include "source/query.h"
#include "source/session.h"
#include "source/statement_text.h"
#include "source/watchdog.h"

namespace odbc2vok {

namespace {

using exporter::RunExportPass;
using setup::CommandLine;
using source::CursorType;
using source::Database;
using source::DriverText;
using source::Query;
using source::Session;
using source::UseDataFile;

constexpr const char* kBadCommandLine = "Not enough, or incorrect, commandline parameters.";
constexpr const char* kBothSources = "Only one DSN/DSNDatafile entry is allowed.";
constexpr const char* kNoSource = "No DSN or DSNDatafile information";
constexpr const char* kBadDatafile = "No valid DSNDatafile provided (.xls;.dbf;.mdb files only)";
constexpr const char* kNoStatement = "No SQL statement defined";

// The job's code page: [setup] CodePage, else the settings file's, else the
// platform's default. False, with the refusal, for a value that names no
// supported code page.
bool ChooseCodePage(const std::string& setup_path, const setup::Settings& settings, int& code_page,
                    std::string& refusal) {
  std::string value = setup::Trim(setup::ReadText(setup_path, "setup", "CodePage", ""));
  if (value.empty()) value = settings.code_page;
  if (value.empty()) {
    code_page = platform::DefaultCodePage();
    return true;
  }
  if (!setup::ParseCodePage(value, code_page)) {
    refusal = "Unsupported code page '" + value + "'";
    return false;
  }
  return true;
}

// A choice of the job: [setup] |key|, else the settings file's |fallback|,
// else |result| as it is. False, with the refusal naming |accepted|, for a
// value that |parse| does not take.
template <typename T>
bool ChooseValue(const std::string& setup_path, const char* key, const std::string& fallback,
                 bool (*parse)(const std::string&, T&), const char* accepted, T& result, std::string& refusal) {
  std::string value = setup::Trim(setup::ReadText(setup_path, "setup", key, ""));
  if (value.empty()) value = fallback;
  if (value.empty() || parse(value, result)) return true;
  refusal = std::string("Invalid ") + key + " value '" + value + "' (" + accepted + ")";
  return false;
}

// What the job makes of the values: whether BIGINT columns are exported
// (without LongNumbers their columns get no field, as they always did),
// whether packed decimals are rounded, and how wide memo fields are.
bool ChooseValueRules(const std::string& setup_path, const setup::Settings& settings, bool& long_numbers,
                      exporter::ValueChoices& values, std::string& refusal) {
  return ChooseValue(setup_path, "LongNumbers", settings.long_numbers, setup::ParseLongNumbers, "0 or 1",
                     long_numbers, refusal) &&
         ChooseValue(setup_path, "RoundDecimals", settings.round_decimals, setup::ParseSwitch, "0 or 1",
                     values.round_decimals, refusal) &&
         ChooseValue(setup_path, "MemoWidth", settings.memo_width, setup::ParseMemoWidth, "1 to 8192",
                     values.memo_width, refusal);
}

// A time limit in seconds: a whole number from 0 (no limit).
bool ParseSeconds(const std::string& value, int& seconds) {
  int32_t number = 0;
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || !TryStrToInt(value, number)) {
    return false;
  }
  seconds = number;
  return true;
}

// Writes a report; when even that is refused, says on stderr what was lost,
// and gives false.
bool Report(const std::string& file, const std::string& section, const std::string& message) {
  try {
    setup::WriteText(file, section, "Error", message);
    return true;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "odbc2vok: %s; the error \"%s\" could not be reported\n", failure.what(),
                 message.c_str());
    return false;
  }
}

// The job's failure, into [data] Error of its setup file and before the eyes
// of a person at a terminal (a lost report has said so on stderr already).
void ReportFailure(const std::string& setup_path, const std::string& message) {
  if (Report(setup_path, "data", message)) TellFailure(message);
}

// A failure's message as [data] Error holds it, in the job's code page: every
// CR and LF becomes a blank. The driver's diagnostic texts arrive in its own
// encoding; every other message is made of the caller's text and ours.
std::string ErrorReport(const std::exception& failure, DriverText& driver_text) {
  // A job stopped from outside fails for that reason, whatever the stop
  // broke on its way.
  const std::string stop = source::StopReport();
  if (!stop.empty()) return stop;
  std::string text =
      EncodingOf(failure) == TextEncoding::kDriver ? driver_text.FromDriver(failure.what()) : failure.what();
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

// The driver names that the settings file gives for data files, in section
// [DataFileDrivers]: by extension, separated by ";" (".mdb=My Access Driver").
source::DataFileDrivers DataFileDriverSettings(const setup::Settings& settings) {
  source::DataFileDrivers drivers;
  if (settings.file.empty()) return drivers;
  for (const std::string& extension : source::DataFileExtensions()) {
    const std::string list = setup::ReadText(settings.file, "DataFileDrivers", extension, "");
    std::vector<std::string> names;
    for (size_t start = 0; start <= list.size();) {
      size_t end = list.find(';', start);
      if (end == std::string::npos) end = list.size();
      const std::string name = setup::Trim(list.substr(start, end - start));
      if (!name.empty()) names.push_back(name);
      start = end + 1;
    }
    if (!names.empty()) drivers[extension] = names;
  }
  return drivers;
}

// The data-source keys of [setup] applied to the connection; a refusal's
// message otherwise.
bool ConfigureDataSource(const std::string& setup_path, const setup::Settings& settings, Database& database,
                         std::string& refusal) {
  const bool has_dsn = setup::KeyPresent(setup_path, "setup", "dsn");
  const bool has_datafile = setup::KeyPresent(setup_path, "setup", "DSNDatafile");
  if (has_dsn && has_datafile) {
    refusal = kBothSources;
    return false;
  }
  if (has_dsn) {
    const std::string dsn = setup::ReadText(setup_path, "setup", "dsn", "");
    if (dsn.empty()) {
      // Without a name there is nothing to connect to; say so rather than
      // fail later at the statement.
      refusal = kNoSource;
      return false;
    }
    database.SetDataSourceName(dsn);
    return true;
  }
  if (!has_datafile) {
    refusal = kNoSource;
    return false;
  }

  const std::string file = setup::ReadText(setup_path, "setup", "DSNDatafile", "");
  if (!UseDataFile(file, database, DataFileDriverSettings(settings))) {
    refusal = kBadDatafile;
    return false;
  }
  return true;
}

void ConfigureLogin(const CommandLine& command_line, const setup::Settings& settings,
                    const std::string& setup_path, Database& database) {
  const bool prompt = setup::ReadFlag(setup_path, "setup", "prompt", false);
  database.SetLoginPrompt(prompt);
  if (prompt) return;
  source::Credentials credentials;
  credentials.user = setup::ReadText(setup_path, "setup", "user", settings.fallback_credential);
  setup::SwitchValue(command_line, "user:", "-/", true, credentials.user);
  credentials.password = setup::ReadText(setup_path, "setup", "pass", settings.fallback_credential);
  setup::SwitchValue(command_line, "pass:", "-/", true, credentials.password);
  database.SetCredentials(credentials);
}

// What the setup file, else the settings file, asks of the job beyond its
// data source and login.
struct JobChoices {
  std::string output_path;
  std::string statement;
  int code_page = 0;
  bool long_numbers = false;
  exporter::ValueChoices values;
  // Results read as they are fetched, where the driver reads them whole by
  // default: on unless the job or the settings say 0.
  bool stream_results = true;
  // Time limits of the statement and of the connect: none unless set.
  int query_timeout = 0;
  int login_timeout = 0;
};

// The job's choices, each checked in turn; false with the refusal of the
// first that is not accepted.
bool ReadJobChoices(const std::string& setup_path, const setup::Settings& settings, JobChoices& choices,
                    std::string& refusal) {
  choices.output_path = setup::Trim(setup::ReadText(setup_path, "setup", "VokFile", ""));
  if (!setup::ReadStatement(setup_path, choices.statement, refusal)) return false;
  if (choices.output_path.empty() || choices.statement.empty()) {
    refusal = kNoStatement;
    return false;
  }
  return ChooseCodePage(setup_path, settings, choices.code_page, refusal) &&
         ChooseValueRules(setup_path, settings, choices.long_numbers, choices.values, refusal) &&
         ChooseValue(setup_path, "StreamResults", settings.stream_results, setup::ParseSwitch, "0 or 1",
                     choices.stream_results, refusal) &&
         ChooseValue(setup_path, "QueryTimeout", settings.query_timeout, ParseSeconds, "seconds, 0 for none",
                     choices.query_timeout, refusal) &&
         ChooseValue(setup_path, "LoginTimeout", settings.login_timeout, ParseSeconds, "seconds, 0 for none",
                     choices.login_timeout, refusal);
}

// The objects of one job, released in reverse order of creation: the text
// converter, made once the code page is known, outlives the connection that
// uses it.
struct JobObjects {
  std::optional<DriverText> text;
  // Where the watchdog reports when it gives up on the job: the setup file,
  // once it is known.
  std::string report_path;
  source::Watchdog watchdog{[this](const std::string& reason) { ReportFailure(report_path, reason); }};
  Session session;
  Database database{&session};
  // Callers know the query by this name from its messages.
  Query query{&database, "FResultQuery1"};
};

// Connects, runs the export and closes the connection however the export
// ended; reports the outcome into the setup file and on a terminal. Returns
// the job's status.
int ConnectAndExport(JobObjects& job, const JobChoices& choices, const std::string& setup_path) {
  DriverText& text = *job.text;
  int status = 0;
  exporter::ExportResult result;
  job.watchdog.Start();
  try {
    const auto links = platform::OpenLinks();
    job.database.Open();
    // A statement that a server runs goes on there after the job has ended,
    // unless the job cancels it when it is stopped.
    if (platform::GainedLink(links, platform::OpenLinks())) job.watchdog.CancelOnStop();
    // From here the connection is closed however the export ends.
    std::exception_ptr report_failure;
    std::string reported;
    try {
      result = RunExportPass(job.query, choices.output_path, choices.statement, setup_path, text, choices.values);
    } catch (const std::exception& failure) {
      status = 1;
      try {
        reported = ErrorReport(failure, text);
        setup::WriteText(setup_path, "data", "Error", reported);
      } catch (const std::exception&) {
        report_failure = std::current_exception();
      }
    }
    job.database.Close();  // a failure here takes the place of any before it
    if (report_failure) std::rethrow_exception(report_failure);
    if (status != 0) TellFailure(reported);
  } catch (const std::exception& failure) {
    status = 1;
    ReportFailure(setup_path, ErrorReport(failure, text));
  }
  if (status == 0) TellSuccess(choices.output_path, result);
  return status;
}

}  // namespace

int RunJob(const CommandLine& command_line, const setup::Settings& settings) {
  JobObjects job;

  const std::string argument = command_line.SetupArgument();
  if (argument.empty() || !platform::FileExists(argument)) {
    Report(setup::kFallbackErrorFile, "Info", kBadCommandLine);
    // A person at a terminal would not see the report where it goes.
    if (platform::ErrorStreamIsTerminal()) {
      const std::string what = argument.empty() ? "no setup file given" : "no setup file " + argument;
      platform::WriteToErrorStream("odbc2vok: " + what + " (reported in " +
                                   platform::ProfilePath(setup::kFallbackErrorFile) +
                                   "); see odbc2vok --help\n");
    }
    return 1;
  }
  // Every access from here on goes through the setup path.
  const std::string setup_path = setup::SetupPath(command_line);
  job.report_path = setup_path;

  std::string refusal;
  if (!ConfigureDataSource(setup_path, settings, job.database, refusal)) {
    ReportFailure(setup_path, refusal);
    return 1;
  }
  ConfigureLogin(command_line, settings, setup_path, job.database);

  JobChoices choices;
  if (!ReadJobChoices(setup_path, settings, choices, refusal)) {
    ReportFailure(setup_path, refusal);
    return 1;
  }
  job.query.SetLongNumbers(choices.long_numbers);
  job.query.SetParameterValues(setup::ReadParameterValues(setup_path));
  job.database.SetStreamResults(choices.stream_results);
  job.watchdog.SetLimits(choices.query_timeout, choices.login_timeout);
  // The driver is told the login limit as well; without one it keeps the
  // limit it always had.
  if (choices.login_timeout > 0) {
    job.database.SetParamValue("LOGIN TIMEOUT", std::to_string(choices.login_timeout));
  }
  job.database.SetWatchdog(&job.watchdog);
  job.query.SetWatchdog(&job.watchdog);
  DriverText& text = job.text.emplace(choices.code_page);
  job.database.SetDriverText(&text);
  if (source::ReadsRowsOnce(choices.statement)) job.query.SetCursorType(CursorType::kForwardOnly);

  return ConnectAndExport(job, choices, setup_path);
}

}  // namespace odbc2vok
