#include "app/job.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/terminal_report.h"
#include "app/watchdog.h"
#include "export/export_pass.h"
#include "common/exceptions.h"
#include "platform/files.h"
#include "platform/links.h"
#include "platform/login_prompt.h"
#include "platform/profile.h"
#include "platform/stop_signals.h"
#include "platform/terminal.h"
#include "common/text.h"
#include "setup/job_choices.h"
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

namespace odbc2vok {

namespace {

using exporter::RunExportPass;
using setup::CommandLine;
using setup::JobChoices;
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

// Writes |values| into [data] of |file| as the job's report, once: the
// first to claim the report writes it. Where a stop request or a time limit
// has claimed it, their report ends the process and this never returns. A
// stop request that came before the claim is the job's outcome, whatever
// |values| say: the report of it, which is returned.
std::string WriteReport(const std::string& file, const platform::ProfileValues& values, int status) {
  // The report is written whole before a stop request is acted on.
  const platform::StopRequestsHeld held;
  if (!platform::ClaimReport()) platform::AwaitEndByClaimant(1);
  const std::string stop = StopReport();
  setup::WriteTexts(file, "data", stop.empty() ? values : platform::ProfileValues{{"Error", stop}});
  platform::ReportWritten(stop.empty() ? status : 1);
  return stop;
}

// The job's failure, into [data] Error of its setup file and on standard
// error. A report that cannot be written says so there instead.
void ReportFailure(const std::string& setup_path, const std::string& message) {
  std::string reported = message;
  try {
    const std::string stop = WriteReport(setup_path, {{"Error", message}}, 1);
    if (!stop.empty()) reported = stop;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "odbc2vok: %s; the error \"%s\" could not be reported\n", failure.what(),
                 message.c_str());
    return;
  }
  TellFailure(reported);
}

// A failure's message as [data] Error holds it, in the job's code page. The
// driver's diagnostic texts arrive in its own encoding; every other message
// is made of the caller's text and ours. A stop request or a time limit that
// ended the job is its reason, whatever broke on the way.
std::string ErrorReport(const std::exception& failure, DriverText& driver_text, const Watchdog& watchdog) {
  const bool from_driver = EncodingOf(failure) == TextEncoding::kDriver;
  return OneLine(watchdog.Explain(from_driver ? driver_text.FromDriver(failure.what()) : failure.what(), from_driver));
}

// No setup file to report into: the report goes to the fallback error file,
// and standard error says where it went.
void ReportMissingSetup(const std::string& argument) {
  try {
    setup::WriteText(setup::kFallbackErrorFile, "Info", "Error", kBadCommandLine);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "odbc2vok: %s; the error \"%s\" could not be reported\n", failure.what(), kBadCommandLine);
    return;
  }
  TellNoSetupFile(argument, platform::ProfilePath(setup::kFallbackErrorFile));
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
  if (!UseDataFile(file, database, setup::ReadDataFileDrivers(settings, source::DataFileExtensions()))) {
    refusal = kBadDatafile;
    return false;
  }
  return true;
}

void ConfigureLogin(const CommandLine& command_line, const setup::Settings& settings,
                    const std::string& setup_path, Database& database) {
  const bool prompt = setup::ReadFlag(setup_path, "setup", "prompt", false);
  database.SetLoginPrompt(prompt ? &platform::ShowLoginPrompt : nullptr);
  if (prompt) return;
  source::Credentials credentials;
  credentials.user = setup::ReadText(setup_path, "setup", "user", settings.fallback_credential);
  setup::SwitchValue(command_line, "user:", "-/", true, credentials.user);
  credentials.password = setup::ReadText(setup_path, "setup", "pass", settings.fallback_credential);
  setup::SwitchValue(command_line, "pass:", "-/", true, credentials.password);
  database.SetCredentials(credentials);
}

// The objects of one job, released in reverse order of creation: the text
// converter, made once the code page is known, outlives the connection that
// uses it, and the watchdog's thread ends before the connection it watches.
struct JobObjects {
  std::optional<DriverText> text;
  Session session;
  Database database{&session};
  // Callers know the query by this name from its messages.
  Query query{&database, "FResultQuery1"};
  std::optional<Watchdog> watchdog;
};

// The job's last words, should a stop request or a time limit end it before
// it can report: each reason's report as [data] Error and on standard error.
void PrepareLastWords(const std::string& setup_path, const Watchdog& watchdog) {
  std::vector<std::string> reports;
  for (const std::string& name : platform::StopSignalNames()) reports.push_back("The job was stopped by " + name);
  for (const std::string& report : watchdog.GiveUpReports()) reports.push_back(report);
  std::vector<platform::LastWords> words;
  for (const std::string& report : reports) words.push_back({report, FailureOutput(report)});
  platform::PrepareLastWords(setup_path, "data", "Error", std::move(words), kGraceMs);
}

// The outcome of an export: the layout keys of a completed one, else the
// reason it failed.
struct Outcome {
  bool failed = false;
  std::string error;
  exporter::ExportResult result;
};

// Connects, runs the export and closes the connection however the export
// ended; a failure to close takes the place of any before it.
Outcome ConnectAndExport(JobObjects& job, const JobChoices& choices) {
  const exporter::ValueChoices values{choices.round_decimals, choices.memo_width};
  DriverText& text = *job.text;
  Watchdog& watchdog = *job.watchdog;
  Outcome outcome;
  const auto fail = [&](const std::exception& failure) {
    outcome.failed = true;
    outcome.error = ErrorReport(failure, text, watchdog);
  };
  try {
    watchdog.Start();
    watchdog.Check();
    const auto links = platform::OpenLinks();
    job.database.Open();
    // A statement that a server runs goes on there after the job has ended,
    // unless the job cancels it when it is stopped.
    if (platform::GainedLink(links, platform::OpenLinks())) watchdog.CancelOnStop();
    try {
      exporter::PassHooks hooks;
      hooks.interruption = [&watchdog] { watchdog.Check(); };
      hooks.alone = [&watchdog](const std::function<bool()>& start) {
        const Watchdog::Pause pause(watchdog);
        return start();
      };
      outcome.result = RunExportPass(job.query, choices.output_path, choices.statement, text, values, hooks);
    } catch (const std::exception& failure) {
      fail(failure);
    }
    job.database.Close();
  } catch (const std::exception& failure) {
    fail(failure);
  }
  return outcome;
}

// Reports the outcome into the setup file and on standard error; the job's
// status.
int ReportOutcome(const std::string& setup_path, const JobChoices& choices, const Outcome& outcome) {
  if (outcome.failed) {
    ReportFailure(setup_path, outcome.error);
    return 1;
  }
  std::string stop;
  try {
    stop = WriteReport(setup_path, outcome.result.keys, 0);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "odbc2vok: %s\n", failure.what());
    return 1;
  }
  if (!stop.empty()) {
    TellFailure(stop);
    return 1;
  }
  TellSuccess(choices.output_path, outcome.result);
  return 0;
}

}  // namespace

int RunJob(const CommandLine& command_line, const setup::Settings& settings) {
  const std::string argument = command_line.SetupArgument();
  if (argument.empty() || !platform::FileExists(argument)) {
    ReportMissingSetup(argument);
    return 1;
  }
  // Every access from here on goes through the setup path.
  const std::string setup_path = setup::SetupPath(command_line);
  JobObjects job;

  std::string refusal;
  JobChoices choices;
  // The code page first: every text of the setup file is read in it.
  if (!setup::ChooseCodePage(setup_path, settings, choices.code_page, refusal) ||
      !setup::UseCodePage(setup_path, choices.code_page, refusal)) {
    ReportFailure(setup_path, refusal);
    return 1;
  }
  if (!ConfigureDataSource(setup_path, settings, job.database, refusal)) {
    ReportFailure(setup_path, refusal);
    return 1;
  }
  ConfigureLogin(command_line, settings, setup_path, job.database);

  if (!setup::ReadJobChoices(setup_path, settings, choices, refusal)) {
    ReportFailure(setup_path, refusal);
    return 1;
  }
  Watchdog& watchdog = job.watchdog.emplace(job.database.Calls(), choices.query_timeout, choices.login_timeout);
  PrepareLastWords(setup_path, watchdog);
  job.query.SetLongNumbers(choices.long_numbers);
  job.query.SetTimeLimit(choices.query_timeout);
  job.query.SetParameterValues(setup::ReadParameterValues(setup_path));
  job.database.SetStreamResults(choices.stream_results);
  // The driver is told the login limit as well; without one it keeps the
  // limit it always had.
  if (choices.login_timeout > 0) {
    job.database.SetParamValue("LOGIN TIMEOUT", std::to_string(choices.login_timeout));
  }
  DriverText& text = job.text.emplace(choices.code_page);
  job.database.SetDriverText(&text);
  if (source::ReadsRowsOnce(choices.statement)) job.query.SetCursorType(CursorType::kForwardOnly);

  return ReportOutcome(setup_path, choices, ConnectAndExport(job, choices));
}

}  // namespace odbc2vok
