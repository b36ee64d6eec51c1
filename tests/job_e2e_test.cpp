// The job as a calling program sees it: a setup file, the program's exit
// status and what it wrote back. The driver manager is the fake, scripted
// through a file, or absent.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "setup/setup_file.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFile;

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

class JobTest : public ::testing::Test {
 protected:
  RunResult Job(std::vector<std::string> arguments, RunOptions options = {}) {
    options.environment.emplace("WINDIR", dir_.path());
    options.environment.emplace("ODBC2VOK_DRIVER_MANAGER", FAKE_ODBC_LIBRARY);
    options.environment.emplace("FAKE_ODBC_SCRIPT", dir_.File("script.txt"));
    options.environment.emplace("FAKE_ODBC_LOG", dir_.File("calls.log"));
    if (options.directory.empty()) options.directory = dir_.path();
    return testing_support::Run(ODBC2VOK_PROGRAM, arguments, options);
  }
  std::string Error(const std::string& setup = "job.ini") {
    return odbc2vok::setup::ReadText(dir_.File(setup), "data", "Error", "(none)");
  }
  std::string Calls() { return dir_.Read("calls.log"); }

  TempDir dir_;
};

TEST_F(JobTest, WithoutAUsableSetupFileTheFallbackErrorFileIsWritten) {
  const std::vector<std::vector<std::string>> cases = {{}, {"missing.ini"}, {dir_.path()}, {""}, {"-user:x"}};
  for (const auto& arguments : cases) {
    std::filesystem::remove(dir_.File("Quillex.dta"));
    RunResult result = Job(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(dir_.Read("Quillex.dta"), "[Info]\nError=Not enough, or incorrect, commandline parameters.\n")
        << (arguments.empty() ? "no argument" : arguments[0]);
  }
}

TEST_F(JobTest, RefusalsBeforeConnecting) {
  const std::pair<const char*, const char*> cases[] = {
      {"[setup]\ndsn=\nDSNDatafile=/data/a.xls\nVokFile=o\nSQL=select 1\n", "Only one DSN/DSNDatafile entry is allowed."},
      {"[SETUP]\nDSN=x\ndsndatafile=\n", "Only one DSN/DSNDatafile entry is allowed."},
      {"[setup]\nVokFile=o\nSQL=select 1\n", "No DSN or DSNDatafile information"},
      {"[setup]\ndsn=\nVokFile=o\nSQL=select 1\n", "No DSN or DSNDatafile information"},
      {"[setup]\nDSNDatafile=/data.old/table\nVokFile=o\nSQL=x\n", "No valid DSNDatafile provided (.xls;.dbf;.mdb files only)"},
      {"[setup]\nDSNDatafile=book.ods\n", "No valid DSNDatafile provided (.xls;.dbf;.mdb files only)"},
      {"[setup]\nDSNDatafile=archive.\n", "No valid DSNDatafile provided (.xls;.dbf;.mdb files only)"},
      {"[setup]\nDSNDatafile=\n", "No valid DSNDatafile provided (.xls;.dbf;.mdb files only)"},
      {"[setup]\ndsn=demo\nVokFile=   \nSQL=select 1\n", "No SQL statement defined"},
      {"[setup]\ndsn=demo\nVokFile=out.vok\n", "No SQL statement defined"},
      {"[setup]\ndsn=demo\nSQL=select 1\n", "No SQL statement defined"},
      {"[setup]\ndsn=demo\nVokFile=o\nSQL=select 1\nCodePage=1253x\n", "Unsupported code page '1253x'"},
      {"[setup]\ndsn=demo\nVokFile=o\nSQL=select 1\nCodePage=28591\n", "Unsupported code page '28591'"},
      {"[setup]\ndsn=demo\nVokFile=o\nSQL=select 1\nCodePage= -1252 \n", "Unsupported code page '-1252'"},
      {"[setup]\ndsn=demo\nVokFile=o\nSQL=select 1\nCodePage=0x4E4\n", "Unsupported code page '0x4E4'"},
      // A statement continued on the lines after SQL would run without them.
      {"[setup]\ndsn=demo\nVokFile=o\nSQL=SELECT id FROM orders\n  WHERE customer = 'X'\n",
       "The line \"WHERE customer = 'X'\" of [setup] continues the SQL statement, which must stand on the SQL "
       "line alone; put a statement of several lines into a file named by SQLFile"},
      {"[setup]\nSQL=select id\r\n  from orders\r\ndsn=demo\r\nVokFile=o\r\n",
       "The line \"from orders\" of [setup] continues the SQL statement, which must stand on the SQL line alone; "
       "put a statement of several lines into a file named by SQLFile"},
      {"[setup]\ndsn=demo\nVokFile=o\nsql=select * from a join b\n; the join\n\non(a.id=b.id)\n",
       "The line \"on(a.id=b.id)\" of [setup] continues the SQL statement, which must stand on the SQL line "
       "alone; put a statement of several lines into a file named by SQLFile"},
      {"[setup]\ndsn=demo\nVokFile=o\nSQL=select * from t\nORDER BY 1\n",
       "The line \"ORDER BY 1\" of [setup] continues the SQL statement, which must stand on the SQL line alone; "
       "put a statement of several lines into a file named by SQLFile"},
  };
  for (const auto& [setup, expected] : cases) {
    dir_.Write("job.ini", setup);
    RunResult result = Job({dir_.File("job.ini")});
    EXPECT_EQ(result.status, 1) << setup;
    EXPECT_EQ(Error(), expected) << setup;
    EXPECT_EQ(Calls(), "") << "a refusal never loads the driver manager: " << setup;
  }
}

TEST_F(JobTest, RefusalsKeepEveryOtherLineOfTheSetupFile) {
  const std::string before =
      "; written by the caller\r\n[Custom]\r\nanswer = 42\r\n\r\n[setup]\r\ndsn=demo\r\nunknown=kept\r\n";
  dir_.Write("job.ini", before);
  EXPECT_EQ(Job({dir_.File("job.ini")}).status, 1);
  EXPECT_EQ(dir_.Read("job.ini"), before + "[data]\r\nError=No SQL statement defined\r\n");
}

TEST_F(JobTest, ABareSetupNameIsTheFileBesideTheProgramWhereThereIsOne) {
  TempDir program_dir;
  std::filesystem::copy_file(ODBC2VOK_PROGRAM, program_dir.File("odbc2vok"));
  std::filesystem::permissions(program_dir.File("odbc2vok"), std::filesystem::perms::owner_all);
  const std::string caller = "[setup]\nVokFile=o\nSQL=select 1\n";
  dir_.Write("job.ini", caller);
  RunOptions options;
  options.directory = dir_.path();
  options.environment["WINDIR"] = dir_.path();
  // Only in the current folder: that file, and nothing made beside the program.
  RunResult result = testing_support::Run(program_dir.File("odbc2vok"), {"job.ini"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(dir_.Read("job.ini"), caller + "[data]\nError=No DSN or DSNDatafile information\n");
  EXPECT_FALSE(std::filesystem::exists(program_dir.File("job.ini")));
  // Beside the program as well: the one beside the program, as callers keep it.
  dir_.Write("job.ini", caller);
  program_dir.Write("job.ini", "[setup]\n");
  result = testing_support::Run(program_dir.File("odbc2vok"), {"job.ini"}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(program_dir.Read("job.ini"), "[setup]\n[data]\nError=No DSN or DSNDatafile information\n");
  EXPECT_EQ(dir_.Read("job.ini"), caller);
}

// Help and version for a person, on standard output with status 0; a setup
// file of either name still runs as a setup file.
TEST_F(JobTest, HelpAndVersionUnlessASetupFileHasTheirName) {
  for (const char* program : {ODBC2VOK_PROGRAM, VOKCAT_PROGRAM}) {
    const std::string name = std::filesystem::path(program).filename();
    for (const char* ask : {"--help", "-h"}) {
      RunResult help = testing_support::Run(program, {ask});
      EXPECT_EQ(help.status, 0) << name << " " << ask;
      EXPECT_EQ(help.out.rfind("usage: " + name + " ", 0), 0u) << help.out;
      EXPECT_EQ(help.err, "");
    }
    RunResult version = testing_support::Run(program, {"--version"});
    EXPECT_EQ(version.status, 0) << name;
    EXPECT_EQ(version.out, name + " " + ODBC2VOK_VERSION + "\n");
  }
  RunResult version = testing_support::Run(ODBC2VOK_PROGRAM, {"-v"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("odbc2vok ") + ODBC2VOK_VERSION + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Quillex.dta")));

  TempDir program_dir;
  std::filesystem::copy_file(ODBC2VOK_PROGRAM, program_dir.File("odbc2vok"));
  std::filesystem::permissions(program_dir.File("odbc2vok"), std::filesystem::perms::owner_all);
  for (const char* name : {"--help", "--version", "-h", "-v"}) {
    program_dir.Write(name, "[setup]\nVokFile=o\nSQL=select 1\n");
    RunOptions options;
    options.directory = program_dir.path();
    options.environment["WINDIR"] = dir_.path();
    RunResult result = testing_support::Run(program_dir.File("odbc2vok"), {name}, options);
    EXPECT_EQ(result.status, 1) << name;
    EXPECT_EQ(result.out, "") << name;
    EXPECT_EQ(odbc2vok::setup::ReadText(program_dir.File(name), "data", "Error", ""), "No DSN or DSNDatafile information");
  }
}

// Without a setup file the report goes to Quillex.dta, where nobody would
// look: standard error gets one line that says where it went, on a terminal
// and in a log.
TEST_F(JobTest, WithoutASetupFileATerminalIsToldWhereTheReportWent) {
  std::map<std::string, std::string> environment = {{"WINDIR", dir_.path()}};
  auto on_terminal = testing_support::RunOnTerminal(ODBC2VOK_PROGRAM, {}, environment, {});
  EXPECT_EQ(on_terminal.status, 1);
  EXPECT_NE(on_terminal.screen.find("odbc2vok: no setup file given (reported in " + dir_.File("Quillex.dta") +
                                    "); see odbc2vok --help"),
            std::string::npos)
      << on_terminal.screen;
  EXPECT_EQ(dir_.Read("Quillex.dta"), "[Info]\nError=Not enough, or incorrect, commandline parameters.\n");

  RunResult piped = Job({"missing.ini"});
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "odbc2vok: no setup file missing.ini (reported in " + dir_.File("Quillex.dta") +
                           "); see odbc2vok --help\n");
  EXPECT_EQ(piped.out, "");
}

// A setup file saved by an editor that writes UTF-8 with a byte-order mark
// runs like any other, and the mark stays where it was.
TEST_F(JobTest, ASetupFileWithAByteOrderMarkRunsAndKeepsIt) {
  dir_.Write("script.txt", "column n 4 0\nrow 7\n");
  const std::string setup = "\xEF\xBB\xBF[setup]\r\ndsn=demo\r\nVokFile=out.vok\r\nSQL=select n from t\r\n";
  dir_.Write("job.ini", setup);
  ASSERT_EQ(Job({dir_.File("job.ini")}).status, 0) << Error();
  const std::string written = dir_.Read("job.ini");
  EXPECT_EQ(written.substr(0, setup.size() + 17), setup + "[data]\r\nformfield") << written;
  EXPECT_EQ(odbc2vok::setup::ReadText(dir_.File("job.ini"), "data", "form", ""), "form N 11");

  dir_.Write("job.ini", "\xEF\xBB\xBF[setup]\ndsn=demo\n");
  EXPECT_EQ(Job({dir_.File("job.ini")}).status, 1);
  EXPECT_EQ(dir_.Read("job.ini"), "\xEF\xBB\xBF[setup]\ndsn=demo\n[data]\nError=No SQL statement defined\n");
}

// A statement too long for a line comes from SQLFile: the file beside the
// setup file, whatever the current folder, its bytes in the job's code page
// as the SQL key's text is, its lines joined as the driver takes them.
TEST_F(JobTest, TheStatementOfASQLFileReachesTheDriverInItsEncoding) {
  TempDir elsewhere;
  dir_.Write("script.txt", "column city 1 6\nrow x\n");
  struct Case {
    const char* code_page;
    std::string file;
  };
  const Case cases[] = {
      {"1252", "select city\r\nfrom t\r\nwhere city = 'Z\xFCrich'\r\n\r\n"},
      {"65001", "\xEF\xBB\xBFselect city\nfrom t\nwhere city = 'Z\xC3\xBCrich'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code_page);
    dir_.Write("query.sql", c.file);
    dir_.Write("calls.log", "");
    dir_.Write("job.ini", std::string("[setup]\ndsn=demo\nVokFile=") + dir_.File("out.vok") +
                              "\nSQLFile=query.sql\nCodePage=" + c.code_page + "\n");
    RunOptions options;
    options.directory = elsewhere.path();
    ASSERT_EQ(Job({dir_.File("job.ini")}, options).status, 0) << Error();
    EXPECT_NE(Calls().find("SQLPrepare(stmt2,\"select city\\r\\nfrom t\\r\\nwhere city = 'Z\xC3\xBCrich'\\r\\n\")"),
              std::string::npos)
        << Calls();
    EXPECT_EQ(dir_.Read("out.vok").substr(128, 2), " x");
  }

  // What the job refuses of a SQLFile, before it loads the driver manager.
  dir_.Write("empty.sql", "\xEF\xBB\xBF\r\n");
  const std::pair<std::string, std::string> refusals[] = {
      {"SQL=select 1\nSQLFile=query.sql\n", "Only one of SQL and SQLFile is allowed."},
      {"SQLFile=none.sql\n", "Cannot read SQLFile \"" + dir_.File("none.sql") + "\": No such file or directory"},
      {"SQLFile=empty.sql\n", "No SQL statement defined"},
  };
  for (const auto& [keys, expected] : refusals) {
    dir_.Write("calls.log", "");
    dir_.Write("job.ini", "[setup]\ndsn=demo\nVokFile=out.vok\n" + keys);
    EXPECT_EQ(Job({dir_.File("job.ini")}).status, 1) << keys;
    EXPECT_EQ(Error(), expected) << keys;
    EXPECT_EQ(Calls(), "") << keys;
  }
}

// A person who runs a job on a terminal is told how it ended, in one line:
// the failure's text, or what the file holds. A script that keeps standard
// error in a log reads the failure's line alone, and both write the same
// setup file and output file.
TEST_F(JobTest, ATerminalIsToldHowTheJobEnded) {
  const std::map<std::string, std::string> environment = {
      {"WINDIR", dir_.path()}, {"ODBC2VOK_DRIVER_MANAGER", FAKE_ODBC_LIBRARY},
      {"FAKE_ODBC_SCRIPT", dir_.File("script.txt")}, {"FAKE_ODBC_LOG", dir_.File("calls.log")}};
  const std::string job = "[setup]\ndsn=demo\nVokFile=" + dir_.File("out.vok") + "\nSQL=select * from t\n";
  const std::string columns = "column s 12 3\ncolumn lb -4 0\ncolumn n 4 0\n";
  struct Case {
    const char* what;
    std::string script;
    std::string setup;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"an export", columns + "row abcd|x|7\nrow ab|x|8\n", job, 0,
       "odbc2vok: 2 rows to " + dir_.File("out.vok") + " (158 bytes), form C 3,N 11; cut s:1; omitted lb"},
      {"an empty result", columns, job, 0, "odbc2vok: 0 rows to " + dir_.File("out.vok") + " (4 bytes); omitted lb"},
      {"a refusal", "", "[setup]\ndsn=demo\n", 1, "odbc2vok: No SQL statement defined"},
      {"the driver's refusal", "rc SQLConnect -1\ndiag SQLConnect 28000 Login failed\\r\\nfor user\n", job, 1,
       "odbc2vok: ODBC32 error ODBC32 error 28000 : Login failed  for user   : Login failed  for user  "},
      {"a failed export", "column n 2 6\nrow -1234.50\n", job, 1,
       "odbc2vok: Number -1234.50 of column n (row 1) does not fit its text field of 6 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.Write("script.txt", c.script);
    dir_.Write("job.ini", c.setup);
    std::filesystem::remove(dir_.File("out.vok"));
    auto on_terminal = testing_support::RunOnTerminal(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, environment, {});
    EXPECT_EQ(on_terminal.status, c.status);
    EXPECT_EQ(on_terminal.screen, "\r\x1b[K" + c.line + "\r\n");
    EXPECT_EQ(on_terminal.out, "");
    const std::string setup_after = dir_.Read("job.ini");
    const std::string file_after = std::filesystem::exists(dir_.File("out.vok")) ? dir_.Read("out.vok") : "(none)";

    dir_.Write("job.ini", c.setup);
    std::filesystem::remove(dir_.File("out.vok"));
    RunResult piped = Job({dir_.File("job.ini")});
    EXPECT_EQ(piped.status, c.status);
    // A failure is heard in a log as well; a success is silent.
    EXPECT_EQ(piped.err, c.status == 0 ? "" : c.line + "\n");
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(dir_.Read("job.ini"), setup_after);
    EXPECT_EQ(std::filesystem::exists(dir_.File("out.vok")) ? dir_.Read("out.vok") : "(none)", file_after);
  }
}

TEST_F(JobTest, BadSetupFilesNeverCrashOrPassForSuccess) {
  const std::string cases[] = {
      "",
      std::string("\x00\x01\x02\xff\xfe[setup\x00]\n=\n==\n", 17),
      "no equals sign here\njust words\n",
      "dsn=outside\nSQL=outside\n[setup]\n",
      "[setup]\rdsn=demo\rVokFile=out.vok\rSQL=" + std::string(1 << 20, 'x') + "\r",
      "[setup]\ndsn=demo\nVokFile=out.vok\nSQL=select :missing from t\n",
  };
  for (const std::string& setup : cases) {
    dir_.Write("job.ini", setup);
    RunResult result = Job({dir_.File("job.ini")});
    EXPECT_EQ(result.status, 1) << setup.substr(0, 40);
    EXPECT_NE(Error(), "(none)") << setup.substr(0, 40);
  }
}

// Keys the job does not read stay the caller's, before and after the SQL
// line, lines without "=" before it too: only what continues the statement
// is refused.
TEST_F(JobTest, KeysAfterTheStatementThatAreNoPartOfItStayAllowed) {
  dir_.Write("script.txt", "column n 4 0\nrow 7\n");
  dir_.Write("job.ini",
             "[setup]\nnotes for the caller\ndsn=demo\nVokFile=out.vok\nSQL=select n from t\n"
             "; a comment\n\nCustomer=X Y\nOrderFile=a.txt\nwhere_used=report\n[other]\nWHERE x = 1\n");
  EXPECT_EQ(Job({dir_.File("job.ini")}).status, 0) << Error();
  EXPECT_EQ(Error(), "(none)");
}

TEST_F(JobTest, AnUnloadableDriverManagerIsReported) {
  dir_.Write("job.ini", "[setup]\ndsn=demo\nVokFile=out.vok\nSQL=select 1\n");
  RunOptions options;
  options.environment["ODBC2VOK_DRIVER_MANAGER"] = "/nonexistent/libodbc-missing.so";
  RunResult result = testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Error().rfind("Unable to load /nonexistent/libodbc-missing.so Error #", 0), 0u) << Error();
}

TEST_F(JobTest, DriverDiagnosticsReachErrorWithLineBreaksAsBlanks) {
  dir_.Write("script.txt", "rc SQLConnect -1\ndiag SQLConnect 28000 Login failed\\r\\nfor user\n");
  dir_.Write("job.ini", "[setup]\ndsn=demo\nVokFile=out.vok\nSQL=select 1\n");
  EXPECT_EQ(Job({dir_.File("job.ini")}).status, 1);
  EXPECT_EQ(Error(), "ODBC32 error ODBC32 error 28000 : Login failed  for user   : Login failed  for user");
  EXPECT_NE(dir_.Read("job.ini").find(
                "Error=ODBC32 error ODBC32 error 28000 : Login failed  for user   : Login failed  for user  \n"),
            std::string::npos)
      << "the report keeps its closing blanks in the file";
}

TEST_F(JobTest, CredentialsComeFromSetupOrSwitchesAndAreEmptyWithoutThem) {
  struct Case {
    const char* setup;
    std::vector<std::string> switches;
    const char* connect;
  };
  // The shipped settings give no fallback: the data source's own login applies.
  const Case cases[] = {
      {"", {}, "SQLConnect(dbc1,\"demo\",\"\",\"\")"},
      {"user=alice\npass=secret\n", {}, "SQLConnect(dbc1,\"demo\",\"alice\",\"secret\")"},
      {"user=alice\n", {}, "SQLConnect(dbc1,\"demo\",\"alice\",\"\")"},
      {"user=alice\npass=secret\n", {"-USER:bob", "/pass:"}, "SQLConnect(dbc1,\"demo\",\"bob\",\"\")"},
      {"user=alice\n", {"-user:first", "-user:second"}, "SQLConnect(dbc1,\"demo\",\"first\",\"\")"},
  };
  for (const Case& c : cases) {
    dir_.Write("script.txt", "rc SQLConnect -1\ndiag SQLConnect 28000 stop here\n");
    dir_.Write("calls.log", "");
    dir_.Write("job.ini", std::string("[setup]\ndsn=demo\nVokFile=out.vok\nSQL=select 1\n") + c.setup);
    std::vector<std::string> arguments = {dir_.File("job.ini")};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    EXPECT_EQ(Job(arguments).status, 1);
    EXPECT_NE(Calls().find(c.connect), std::string::npos) << c.setup << "\n" << Calls();
  }

  // An administrator's FallbackCredential stands for what the job leaves out.
  TempDir program_dir;
  const std::string program = program_dir.File("odbc2vok");
  std::filesystem::copy_file(ODBC2VOK_PROGRAM, program);
  program_dir.Write("odbc2vok.ini", "[Settings]\nFallbackCredential=reporting\n");
  dir_.Write("calls.log", "");
  dir_.Write("job.ini", "[setup]\ndsn=demo\nVokFile=out.vok\nSQL=select 1\nuser=alice\n");
  RunOptions options;
  options.environment = {{"WINDIR", dir_.path()},
                         {"ODBC2VOK_DRIVER_MANAGER", FAKE_ODBC_LIBRARY},
                         {"FAKE_ODBC_SCRIPT", dir_.File("script.txt")},
                         {"FAKE_ODBC_LOG", dir_.File("calls.log")}};
  EXPECT_EQ(testing_support::Run(program, {dir_.File("job.ini")}, options).status, 1);
  EXPECT_NE(Calls().find("SQLConnect(dbc1,\"demo\",\"alice\",\"reporting\")"), std::string::npos) << Calls();
}

TEST_F(JobTest, DataFilesConnectThroughTheirDrivers) {
  const std::pair<const char*, const char*> cases[] = {
      {"/data/Sales.XLS",
       "DRIVER={Microsoft Excel Driver (*.xls)};UID=u;PWD=p;DBQ=/data/Sales.XLS;DefaultDir=/data/;DriverID=790"},
      {"sales.xls", "DRIVER={Microsoft Excel Driver (*.xls)};UID=u;PWD=p;DBQ=sales.xls;DefaultDir=/;DriverID=790"},
      {"/data/cust.dbf", "DRIVER={Microsoft dBASE Driver (*.dbf)};UID=u;PWD=p;DBQ=/data;DriverID=277"},
      {"cust.dbf", "DRIVER={Microsoft dBASE Driver (*.dbf)};UID=u;PWD=p;DBQ=;DriverID=277"},
      {"/d/report.final.MDB", "DRIVER={Microsoft Access Driver (*.mdb)};UID=u;PWD=p;DBQ=/d/report.final.MDB"},
      {"/my;dir/a.mdb", "DRIVER={Microsoft Access Driver (*.mdb)};UID=u;PWD=p;DBQ={/my;dir/a.mdb}"},
  };
  for (const auto& [file, connection_string] : cases) {
    dir_.Write("script.txt", "rc SQLDriverConnect -1\ndiag SQLDriverConnect 28000 login refused\n");
    dir_.Write("calls.log", "");
    dir_.Write("job.ini", std::string("[setup]\nDSNDatafile=") + file + "\nuser=u\npass=p\nVokFile=o\nSQL=select 1\n");
    EXPECT_EQ(Job({dir_.File("job.ini")}).status, 1);
    EXPECT_NE(Calls().find(std::string("SQLDriverConnect(dbc1,null,\"") + connection_string + "\",1024,0)"),
              std::string::npos)
        << file << "\n" << Calls();
    // A driver that is there but refuses ends the tries.
    EXPECT_EQ(Calls().find("SQLDriverConnect", Calls().find("SQLDriverConnect") + 1), std::string::npos) << file;
    EXPECT_EQ(Error(), "ODBC32 error ODBC32 error 28000 : login refused   : login refused") << file;
  }
}

// Each kind of data file has a list of driver names, since 32-bit and 64-bit
// Windows and Linux name their drivers differently; the first that the
// driver manager finds serves, with the connection string of its kind.
TEST_F(JobTest, DataFilesFindTheDriverThisMachineHas) {
  constexpr const char* kAccess64 = "Microsoft Access Driver (*.mdb, *.accdb)";
  constexpr const char* kExcel64 = "Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)";
  constexpr const char* kDbase64 = "Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)";
  struct Case {
    const char* file;
    std::string installed;
    std::string connection_string;  // of the call that succeeds
    int tries;
  };
  const std::vector<Case> cases = {
      {"/d/a.mdb", kAccess64, std::string("DRIVER={") + kAccess64 + "};DBQ=/d/a.mdb", 2},
      {"/d/a.accdb", kAccess64, std::string("DRIVER={") + kAccess64 + "};DBQ=/d/a.accdb", 1},
      {"/d/a.mdb", "MDBTools", "DRIVER={MDBTools};DBQ=/d/a.mdb", 3},
      {"/d/a.ACCDB", "MDBTools", "DRIVER={MDBTools};DBQ=/d/a.ACCDB", 2},
      {"/d/b.xls", kExcel64, std::string("DRIVER={") + kExcel64 + "};DBQ=/d/b.xls;DefaultDir=/d/;DriverID=790", 2},
      {"/d/b.xlsx", kExcel64, std::string("DRIVER={") + kExcel64 + "};DBQ=/d/b.xlsx;DefaultDir=/d/;DriverID=790", 1},
      {"/d/b.xlsm", kExcel64, std::string("DRIVER={") + kExcel64 + "};DBQ=/d/b.xlsm;DefaultDir=/d/;DriverID=790", 1},
      {"/d/b.xlsb", kExcel64, std::string("DRIVER={") + kExcel64 + "};DBQ=/d/b.xlsb;DefaultDir=/d/;DriverID=790", 1},
      {"/d/c.dbf", kDbase64, std::string("DRIVER={") + kDbase64 + "};DBQ=/d;DriverID=277", 2},
  };
  for (const Case& c : cases) {
    dir_.Write("script.txt", "driver " + c.installed + "\nrc SQLConnect -1\n");
    dir_.Write("calls.log", "");
    dir_.Write("job.ini", std::string("[setup]\nDSNDatafile=") + c.file + "\nVokFile=o\nSQL=select 1\nuser=\npass=\n");
    Job({dir_.File("job.ini")});
    int tries = 0;
    for (size_t at = Calls().find("SQLDriverConnect("); at != std::string::npos;
         at = Calls().find("SQLDriverConnect(", at + 1)) {
      ++tries;
    }
    EXPECT_EQ(tries, c.tries) << c.file << " " << c.installed << "\n" << Calls();
    EXPECT_NE(Calls().find("\"" + c.connection_string + "\""), std::string::npos) << c.file << "\n" << Calls();
    EXPECT_EQ(Error().find("Drivers tried"), std::string::npos) << Error();
  }

  // None there: the driver manager's words for the last name, then every name.
  dir_.Write("script.txt", "driver Some Other Driver\n");
  dir_.Write("job.ini", "[setup]\nDSNDatafile=/d/a.mdb\nVokFile=o\nSQL=select 1\nuser=\npass=\n");
  EXPECT_EQ(Job({dir_.File("job.ini")}).status, 1);
  EXPECT_EQ(Error(),
            "ODBC32 error ODBC32 error IM002 : [unixODBC][Driver Manager]Data source name not found and no default "
            "driver specified   : [unixODBC][Driver Manager]Data source name not found and no default driver "
            "specified  Drivers tried: \"Microsoft Access Driver (*.mdb)\", \"Microsoft Access Driver (*.mdb, "
            "*.accdb)\", \"MDBTools\"");

  // unixODBC's "Can't open lib" for a driver it knows but cannot load moves on too.
  dir_.Write("script.txt", "rc SQLDriverConnect#1 -1\n"
                           "diag SQLDriverConnect#1 01000 [unixODBC][Driver Manager]Can't open lib 'x.so' : file not found\n"
                           "rc SQLConnect -1\n");
  dir_.Write("calls.log", "");
  Job({dir_.File("job.ini")});
  EXPECT_NE(Calls().find(std::string("\"DRIVER={") + kAccess64 + "};DBQ=/d/a.mdb\""), std::string::npos) << Calls();
}

// Every type of an Access table, as Debian's MDB Tools driver describes and
// delivers it (a stand-in: the fake scripted with its answers): no ODBC
// version, no column length where asked, columns known only after the
// execute, no SQLFetchScroll. Each type takes its column class.
TEST_F(JobTest, EveryTypeOfAnAccessTableThroughAStandInOfTheMdbToolsDriver) {
  dir_.Write("script.txt",
             "driver MDBTools\n"
             "info 17 MDBTOOLS\n"
             "describeafterexecute\n"
             "rc SQLFetchScroll -1\ndiag SQLFetchScroll IM001 [unixODBC][Driver Manager]Driver does not support this function\n"
             "column Text 12 510\ncolattr 1 3 0\n"
             "column Memo 12 64000\ncolattr 2 3 0\n"
             "column LongInteger 4 0\n"
             "column Integer 5 0\n"
             "column Byte -6 0\n"
             "column Double 8 0\n"
             "column Single 6 0\n"
             "column Currency 3 21\ncolattr 8 3 0\n"
             "column DateTime 93 0\n"
             "column YesNo -7 1\n"
             "column OLEObject -4 0\n"
             "row Alpha|long memo|70000|-5|200|1.5|2.25|1234.5600|2021-12-02 10:00:00|1|x\n"
             "row \\N|\\N|\\N|\\N|\\N|\\N|\\N|\\N|\\N|0|\\N\n");
  dir_.Write("job.ini", "[setup]\nDSNDatafile=/d/shop.mdb\nVokFile=out.vok\nSQL=select * from Everything\n");
  ASSERT_EQ(Job({dir_.File("job.ini")}).status, 0) << Error();
  const std::string setup = dir_.File("job.ini");
  EXPECT_EQ(odbc2vok::setup::ReadText(setup, "data", "form", ""), "form C 510,N 11,2*N 6,2*PD 8.5,C 21,C 6");
  EXPECT_EQ(odbc2vok::setup::ReadText(setup, "data", "types", ""), "TEXT,INTEGER,INTEGER,INTEGER,FLOAT,FLOAT,TEXT,DAYS");
  EXPECT_EQ(odbc2vok::setup::ReadText(setup, "data", "omitted", ""), "Memo,YesNo,OLEObject");
  auto pad = [](std::string text, size_t n) { return text.append(n - text.size(), ' '); };
  const std::string pd_zero("\x00\x00\x00\x00\x00\x00\x00\x0F", 8);
  EXPECT_EQ(dir_.Read("out.vok").substr(128),
            " " + pad("Alpha", 510) + pad("70000", 11) + pad("-5", 6) + pad("200", 6) +
                std::string("\x00\x00\x00\x00\x01\x50\x00\x0F", 8) + std::string("\x00\x00\x00\x00\x02\x25\x00\x0F", 8) +
                pad("1234.5600", 21) + " 44531" +
            " " + pad("", 510 + 11 + 6 + 6) + pd_zero + pd_zero + pad("", 21) + "    -1");
  // The statement ran once, and every row came through SQLFetch.
  const std::string calls = Calls();
  EXPECT_EQ(calls.find("SQLExecute(stmt2)"), calls.rfind("SQLExecute(stmt2)"));
  EXPECT_EQ(calls.find("SELECT * FROM"), std::string::npos);
  EXPECT_NE(calls.find("SQLFetch(stmt2)"), std::string::npos);
}

// The settings file may name the drivers of an extension, in place of its own list.
TEST_F(JobTest, TheSettingsFileNamesTheDriversOfADataFile) {
  TempDir program_dir;
  const std::string program = program_dir.File("odbc2vok");
  std::filesystem::copy_file(ODBC2VOK_PROGRAM, program);
  program_dir.Write("odbc2vok.ini", "[DataFileDrivers]\n.mdb = My Access Driver ; Another Driver\n.xls=\n");
  RunOptions options;
  options.environment = {{"WINDIR", dir_.path()},
                         {"ODBC2VOK_DRIVER_MANAGER", FAKE_ODBC_LIBRARY},
                         {"FAKE_ODBC_SCRIPT", dir_.File("script.txt")},
                         {"FAKE_ODBC_LOG", dir_.File("calls.log")}};
  dir_.Write("script.txt", "driver Another Driver\nrc SQLConnect -1\n");
  auto connects = [&](const char* file) {
    dir_.Write("calls.log", "");
    dir_.Write("job.ini", std::string("[setup]\nDSNDatafile=/d/") + file + "\nVokFile=o\nSQL=select 1\nuser=\npass=\n");
    testing_support::Run(program, {dir_.File("job.ini")}, options);
    std::string drivers;
    const std::string calls = Calls();
    for (size_t at = calls.find("DRIVER={"); at != std::string::npos; at = calls.find("DRIVER={", at + 1)) {
      drivers += calls.substr(at + 8, calls.find("};", at) - at - 8) + "|";
    }
    return drivers;
  };
  EXPECT_EQ(connects("a.mdb"), "My Access Driver|Another Driver|");
  // An empty setting leaves the extension its own list.
  EXPECT_EQ(connects("b.xls"), "Microsoft Excel Driver (*.xls)|Microsoft Excel Driver (*.xls, *.xlsx, *.xlsm, *.xlsb)|");
}

TEST_F(JobTest, APasswordWithSeparatorsCannotAddAttributes) {
  dir_.Write("script.txt", "rc SQLDriverConnect -1\ndiag SQLDriverConnect IM002 no driver\n");
  dir_.Write("job.ini", "[setup]\nDSNDatafile=/d/a.mdb\nuser= \npass=x;DBQ=/etc/other.mdb}\nVokFile=o\nSQL=select 1\n");
  EXPECT_EQ(Job({dir_.File("job.ini")}).status, 1);
  EXPECT_NE(Calls().find("\"DRIVER={Microsoft Access Driver (*.mdb)};PWD={x;DBQ=/etc/other.mdb}}};DBQ=/d/a.mdb\""),
            std::string::npos)
      << Calls();
}

TEST_F(JobTest, ALoginPromptWithoutATerminalIsACancel) {
  dir_.Write("job.ini", "[setup]\ndsn=demo\nprompt=1\nuser=ignored\nVokFile=o\nSQL=select 1\n");
  EXPECT_EQ(Job({dir_.File("job.ini")}).status, 1);
  EXPECT_EQ(Error(), "Cannot connect to database 'demo'");
  EXPECT_EQ(Calls().find("SQLAllocHandle(2"), std::string::npos) << "no connection handle: " << Calls();
}

TEST_F(JobTest, TheLoginPromptOnATerminal) {
  std::map<std::string, std::string> environment = {
      {"WINDIR", dir_.path()}, {"ODBC2VOK_DRIVER_MANAGER", FAKE_ODBC_LIBRARY},
      {"FAKE_ODBC_SCRIPT", dir_.File("script.txt")}, {"FAKE_ODBC_LOG", dir_.File("calls.log")}};
  dir_.Write("script.txt", "rc SQLConnect -1\ndiag SQLConnect 28000 stop after the connect\n");
  dir_.Write("job.ini", "[setup]\ndsn=demo\nprompt=1\nVokFile=o\nSQL=select 1\n");

  auto typed = testing_support::RunOnTerminal(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, environment,
                                              {{"User Name", "alice\r"}, {"Password:", "s3cr3t\r"}});
  EXPECT_EQ(typed.status, 1);
  EXPECT_NE(typed.screen.find("Please enter your Login Information"), std::string::npos) << typed.screen;
  EXPECT_NE(typed.screen.find("Database: demo"), std::string::npos) << typed.screen;
  EXPECT_EQ(typed.screen.find("s3cr3t"), std::string::npos) << "the password is never echoed";
  EXPECT_EQ(typed.out, "") << "nothing on standard output";
  EXPECT_NE(Calls().find("SQLConnect(dbc1,\"demo\",\"alice\",\"s3cr3t\")"), std::string::npos) << Calls();
  EXPECT_EQ(dir_.Read("job.ini").find("s3cr3t"), std::string::npos) << "nor written anywhere";

  for (const char* cancel : {"\x1b", "\x03", "\x04"}) {
    dir_.Write("calls.log", "");
    auto cancelled = testing_support::RunOnTerminal(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, environment,
                                                    {{"User Name", "bob\r"}, {"Password:", cancel}});
    EXPECT_EQ(cancelled.status, 1);
    EXPECT_EQ(Error(), "Cannot connect to database 'demo'");
    EXPECT_EQ(Calls().find("SQLAllocHandle(2"), std::string::npos);
  }
}

TEST_F(JobTest, AConnectThatFailsWithoutDiagnosticsIsStillAFailure) {
  dir_.Write("script.txt", "rc SQLConnect -1\n");
  dir_.Write("job.ini", "[setup]\ndsn=demo\nVokFile=o\nSQL=select 1\n");
  EXPECT_EQ(Job({dir_.File("job.ini")}).status, 1);
  EXPECT_EQ(Error(), "Cannot connect to database 'demo': the driver reported no reason (return code -1)");
}

TEST_F(JobTest, AnUnwritableSetupFileEndsWithStatus1AndALineOnStderr) {
  if (!testing_support::RunningAsRoot()) GTEST_SKIP() << "needs root to run the program as nobody";
  chmod(dir_.path().c_str(), 0755);
  std::string setup = dir_.Write("job.ini", "[setup]\ndsn=demo\n");
  chmod(setup.c_str(), 0444);
  RunOptions options;
  options.as_nobody = true;
  RunResult result = Job({setup}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Unable to write to " + setup + ". Permission denied"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("No SQL statement defined"), std::string::npos) << result.err;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
}

TEST_F(JobTest, AReadOnlyWindowsDirectoryEndsWithStatus1AndALineOnStderr) {
  if (!testing_support::RunningAsRoot()) GTEST_SKIP() << "needs root to run the program as nobody";
  TempDir windows;
  chmod(windows.path().c_str(), 0555);
  RunOptions options;
  options.as_nobody = true;
  options.environment["WINDIR"] = windows.path();
  options.directory = "/";
  RunResult result = testing_support::Run(ODBC2VOK_PROGRAM, {}, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Not enough, or incorrect, commandline parameters."), std::string::npos) << result.err;
}

}  // namespace

namespace {

// A column leaves the file for one of several reasons; each is named in
// [data] omitted, in column order, with rows and without.
TEST_F(JobTest, EveryColumnLeftOutOfTheFileIsNamed) {
  const std::string driver =
      "info 17 FakeDB\ninfo 77 03.52\ninfo 168 =0\ninfo 150 =0\ninfo 167 =0\n"
      "column id 4 0\n"
      "column big -5 0\n"      // BIGINT: a field only where the job asks for one
      "column iv 103 0\n"      // an interval, a type without a field
      "column t 9 0\n"         // the verbose date-time code, concise: a time of day
      "colattr 4 2 92\n"
      "column f -7 1\n"        // bit, binary, long binary: skipped classes
      "column bin -2 4\n"
      "column lb -4 0\n"
      "column wide 12 10000\n" // text too long to bind
      "column pad 12 2980\n"
      "column last 4 0\n"      // crosses the cut-off without a 20-byte field before it
      "column after 4 0\n"
      "column after_t 9 0\n"
      "colattr 12 2 92\n";
  const std::string row = "rows 2 #|9223372036854775807|1|12:00:00|1|ab|lb|w|p|#|#|12:00:00\n";
  struct Case {
    const char* what;
    const char* setup;
    std::string rows;
    const char* form;
    const char* fields;
    const char* omitted;
  };
  const Case cases[] = {
      {"without LongNumbers", "", row, "form N 11,C 2980,N 11", "id,t,f,bin,lb,wide,pad,last",
       "big,iv,t,f,bin,lb,wide,after,after_t"},
      {"with LongNumbers", "LongNumbers=1\n", row, "form N 11,N 20,C 2980", "id,big,t,f,bin,lb,wide,pad",
       "iv,t,f,bin,lb,wide,last,after,after_t"},
      {"an empty result", "", "", "form", "", "big,iv,t,f,bin,lb,wide,after,after_t"},
  };
  for (const Case& c : cases) {
    dir_.Write("script.txt", driver + c.rows);
    dir_.Write("calls.log", "");
    dir_.Write("job.ini", std::string("[setup]\ndsn=demo\nuser=u\npass=p\nVokFile=out.vok\nSQL=select * from t\n") +
                              c.setup);
    ASSERT_EQ(Job({dir_.File("job.ini")}).status, 0) << c.what << ": " << Error();
    const std::string setup = dir_.File("job.ini");
    EXPECT_EQ(odbc2vok::setup::ReadText(setup, "data", "form", ""), c.form) << c.what;
    EXPECT_EQ(odbc2vok::setup::ReadText(setup, "data", "fields", ""), c.fields) << c.what;
    EXPECT_EQ(odbc2vok::setup::ReadText(setup, "data", "omitted", "(absent)"), c.omitted) << c.what;
    EXPECT_EQ(odbc2vok::setup::ReadText(setup, "data", "codepage", "(absent)"), "1252") << c.what;
  }
  // Only the columns in the file are bound, and no other value is read: the
  // time column never as a timestamp, the binary and long ones not at all.
  std::string bound;
  const std::string calls = Calls();
  for (size_t at = calls.find("SQLBindCol(stmt2,"); at != std::string::npos; at = calls.find("SQLBindCol(stmt2,", at + 1)) {
    const std::string column = calls.substr(at + 17, calls.find(',', at + 17) - at - 17);
    if (bound.find("," + column + ",") == std::string::npos) bound += "," + column + ",";
  }
  EXPECT_EQ(bound, ",1,,9,,10,") << "the last run, without LongNumbers and without rows";
  EXPECT_EQ(calls.find("SQLGetData"), std::string::npos);
}

// A decimal arrives as the driver's characters; one that its field would
// cut fails the job, naming the row also where a helper process writes.
TEST_F(JobTest, ADecimalLongerThanItsFieldFailsTheJob) {
  const std::string driver = "info 17 FakeDB\ninfo 77 03.52\ninfo 168 =0\ninfo 150 =0\ninfo 167 =0\n"
                             "column id 4 0\ncolumn n 2 6\n";
  struct Case {
    const char* what;
    std::string rows;
    const char* error;
  };
  const Case cases[] = {
      {"as wide as its field", "rows 1 #|-12.50\n", "(none)"},
      {"a digit more", "rows 1 #|-123.50\n",
       "Number -123.50 of column n (row 1) does not fit its text field of 6 characters"},
      // The driver has room for 6 characters in its widest encoding, and
      // cuts what is longer before the job sees it.
      {"cut by the driver", "rows 1 #|12345678901234567890123456789\n",
       "Number 123456789012345678901234... of column n (row 1) does not fit its text field of 6 characters"},
      {"row 1300 of several blocks", "rows 1299 #|1.5\nrow 1300|1234567\nrows 200 #|1.5\n",
       "Number 1234567 of column n (row 1300) does not fit its text field of 6 characters"},
  };
  for (const Case& c : cases) {
    for (bool one : {true, false}) {
      dir_.Write("script.txt", driver + c.rows);
      dir_.Write("job.ini", "[setup]\ndsn=demo\nuser=u\npass=p\nVokFile=out.vok\nSQL=select * from t\n");
      RunOptions options;
      options.one_processor = one;
      EXPECT_EQ(Job({dir_.File("job.ini")}, options).status, c.error == std::string("(none)") ? 0 : 1) << c.what;
      EXPECT_EQ(Error(), c.error) << c.what;
    }
  }
}

// LongNumbers comes from the job's [setup], else from the settings file
// beside the program; a value that is no whole number is refused.
TEST_F(JobTest, LongNumbersFromTheSetupFileOrTheSettingsFile) {
  TempDir program_dir;
  const std::string settings_program = program_dir.File("odbc2vok");
  std::filesystem::copy_file(ODBC2VOK_PROGRAM, settings_program);
  program_dir.Write("odbc2vok.ini", "[Settings]\nFallbackCredential=x\nLongNumbers=1\n");
  struct Case {
    std::string program;
    const char* setup;
    int status;
    const char* form_or_error;
  };
  const Case cases[] = {
      {ODBC2VOK_PROGRAM, "", 0, "form N 11"},
      {ODBC2VOK_PROGRAM, "LongNumbers=1\n", 0, "form N 11,N 20"},
      {ODBC2VOK_PROGRAM, "LongNumbers = 0 \n", 0, "form N 11"},
      {settings_program, "", 0, "form N 11,N 20"},
      {settings_program, "LongNumbers=0\n", 0, "form N 11"},
      {ODBC2VOK_PROGRAM, "LongNumbers=yes\n", 1, "Invalid LongNumbers value 'yes' (0 or 1)"},
  };
  for (const Case& c : cases) {
    dir_.Write("script.txt", "info 77 03.52\ncolumn id 4 0\ncolumn n -5 0\nrows 1 #|-9223372036854775808\n");
    dir_.Write("job.ini", std::string("[setup]\ndsn=demo\nVokFile=out.vok\nSQL=select * from t\n") + c.setup);
    RunOptions options;
    options.environment = {{"WINDIR", dir_.path()},
                           {"ODBC2VOK_DRIVER_MANAGER", FAKE_ODBC_LIBRARY},
                           {"FAKE_ODBC_SCRIPT", dir_.File("script.txt")}};
    options.directory = dir_.path();
    RunResult result = testing_support::Run(c.program, {dir_.File("job.ini")}, options);
    EXPECT_EQ(result.status, c.status) << c.setup;
    const char* key = c.status == 0 ? "form" : "Error";
    EXPECT_EQ(odbc2vok::setup::ReadText(dir_.File("job.ini"), "data", key, ""), c.form_or_error) << c.setup;
    if (std::string(c.form_or_error).find("N 20") != std::string::npos) {
      EXPECT_EQ(dir_.Read("out.vok").substr(128), " 1          -9223372036854775808") << c.setup;
    }
  }
}

// An unsigned SMALLINT of a driver that says so is written as the number it
// is; text cut to its field, by the field or by the driver's own buffer, is
// counted in [data] cut, and a memo field is as wide as MemoWidth asks, from
// the setup file or the settings file. Values of these keys that mean
// nothing are refused.
TEST_F(JobTest, UnsignedNumbersCutTextAndMemoWidth) {
  TempDir program_dir;
  const std::string settings_program = program_dir.File("odbc2vok");
  std::filesystem::copy_file(ODBC2VOK_PROGRAM, settings_program);
  program_dir.Write("odbc2vok.ini", "[Settings]\nMemoWidth=30\n");
  const std::string thirty(30, 'x');
  dir_.Write("script.txt", "info 77 03.52\ncolumn u 5 0\ncolattr 1 8 1\ncolumn s 12 5\ncolumn m -1 0\n"
                           "row 65535|abc|short\nrow 0|abcdefghij|a memo longer than ten\n"
                           "row 1|" + thirty + "|" + thirty + "\n");
  struct Case {
    std::string program;
    const char* setup;
    const char* form_or_error;
    const char* cut;
  };
  const Case cases[] = {
      {ODBC2VOK_PROGRAM, "", "form N 6,C 5,C 10", "s:2,m:2"},
      {ODBC2VOK_PROGRAM, "MemoWidth=30\n", "form N 6,C 5,C 30", "s:2"},
      {settings_program, "", "form N 6,C 5,C 30", "s:2"},
      {settings_program, "MemoWidth=8192\n", "form N 6,C 5,C 8192", "s:2"},
      {ODBC2VOK_PROGRAM, "MemoWidth=0\n", "Invalid MemoWidth value '0' (1 to 8192)", nullptr},
      {ODBC2VOK_PROGRAM, "MemoWidth=8193\n", "Invalid MemoWidth value '8193' (1 to 8192)", nullptr},
      {ODBC2VOK_PROGRAM, "MemoWidth=-5\n", "Invalid MemoWidth value '-5' (1 to 8192)", nullptr},
      {ODBC2VOK_PROGRAM, "RoundDecimals=2\n", "Invalid RoundDecimals value '2' (0 or 1)", nullptr},
      {ODBC2VOK_PROGRAM, "RoundDecimals=yes\n", "Invalid RoundDecimals value 'yes' (0 or 1)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    dir_.Write("job.ini", std::string("[setup]\ndsn=demo\nVokFile=out.vok\nSQL=select * from t\n") + c.setup);
    RunOptions options;
    options.environment = {{"WINDIR", dir_.path()},
                           {"ODBC2VOK_DRIVER_MANAGER", FAKE_ODBC_LIBRARY},
                           {"FAKE_ODBC_SCRIPT", dir_.File("script.txt")}};
    options.directory = dir_.path();
    RunResult result = testing_support::Run(c.program, {dir_.File("job.ini")}, options);
    EXPECT_EQ(result.status, c.cut ? 0 : 1);
    const std::string setup = dir_.File("job.ini");
    EXPECT_EQ(odbc2vok::setup::ReadText(setup, "data", c.cut ? "form" : "Error", ""), c.form_or_error);
    if (!c.cut) continue;
    EXPECT_EQ(odbc2vok::setup::ReadText(setup, "data", "cut", "(absent)"), c.cut);
    const std::string form = c.form_or_error;
    const size_t memo = std::stoul(form.substr(form.rfind(' ') + 1));
    auto fit = [](std::string text, size_t n) {  // cut or blank-filled to n
      text.resize(n, ' ');
      return text;
    };
    const std::string records = dir_.Read("out.vok").substr(128);
    EXPECT_EQ(records.substr(0, 3 * (1 + 6 + 5 + memo)),
              " 65535 abc  " + fit("short", memo) + " 0     abcde" + fit("a memo longer than ten", memo) +
                  " 1     xxxxx" + fit(thirty, memo));
  }
}

// Dates as a driver may deliver them: a date of the calendar becomes its
// day number, whatever its time of day; one outside the calendar fails the
// job naming it. And values cut where a careless count would miss it: a memo
// whose part read ends in blanks though more follows, text whose length is a
// multiple of 65536 bytes.
TEST_F(JobTest, DatesOfTheCalendarAndCutsThatHide) {
  struct Case {
    const char* columns;
    std::string row;
    const char* error;    // (none): the job succeeds with |records| and |cut|
    std::string records;
    const char* cut;
  };
  const Case cases[] = {
      {"column d 91 0\n", "2000-02-29", "(none)", " 36584", ""},
      {"column d 91 0\n", "2024-04-30", "(none)", " 45411", ""},
      {"column d 91 0\n", "2023-02-29", "Date 2023-02-29 of column d (row 1) is not a date of the calendar", "", ""},
      {"column d 91 0\n", "1900-02-29", "Date 1900-02-29 of column d (row 1) is not a date of the calendar", "", ""},
      {"column d 91 0\n", "2024-04-31", "Date 2024-04-31 of column d (row 1) is not a date of the calendar", "", ""},
      {"column d 91 0\n", "2024-13-01", "Date 2024-13-01 of column d (row 1) is not a date of the calendar", "", ""},
      {"column ts 93 0\n", "2024-03-00 10:00:00",
       "Date 2024-03-00 10:00:00 of column ts (row 1) is not a date of the calendar", "", ""},
      {"column ts 93 0\n", "1899-12-29 18:00:00", "(none)", "    -2", ""},
      {"column ts 93 0\n", "1899-12-30 23:59:59",
       "Date 1899-12-30 23:59:59 of column ts (row 1) cannot be told from NULL in a day number", "", ""},
      {"column d 91 0\n", "1899-12-30",
       "Date 1899-12-30 of column d (row 1) cannot be told from NULL in a day number", "", ""},
      {"column d 91 0\n", "1899-12-31", "(none)", "     0", ""},
      {"column ts 93 0\n", "\\N", "(none)", "    -1", ""},
      {"column m -1 0\n", "abcdefghij" + std::string(300, ' ') + "XYZ", "(none)", "abcdefghij", "m:1"},
      {"column m -1 0\n", "abcdefghij" + std::string(30, ' '), "(none)", "abcdefghij", ""},
      {"column s 12 5\n", std::string(65536, 's'), "(none)", "sssss", "s:1"},
      {"column s 12 5\n", std::string(65535, 's'), "(none)", "sssss", "s:1"},
      // A driver that stops the text at a zero byte it holds, and says how
      // long the value was.
      {"column s 12 5\n", "ab\\0cd", "(none)", "ab   ", "s:1"},
      {"column s 12 5\n", "ab\\0", "(none)", "ab   ", "s:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.substr(0, 40));
    dir_.Write("script.txt", std::string("info 77 03.52\n") + c.columns + "row " + c.row + "\n");
    dir_.Write("job.ini", "[setup]\ndsn=demo\nuser=u\npass=p\nVokFile=out.vok\nSQL=select * from t\n");
    const bool fails = c.error != std::string("(none)");
    EXPECT_EQ(Job({dir_.File("job.ini")}).status, fails ? 1 : 0);
    EXPECT_EQ(Error(), c.error);
    if (fails) continue;
    EXPECT_EQ(dir_.Read("out.vok").substr(129), c.records);
    EXPECT_EQ(odbc2vok::setup::ReadText(dir_.File("job.ini"), "data", "cut", "(absent)"), c.cut);
  }
}

// psqlodbc, which by default reads a whole result into memory at the
// execute, is told after the connect to read it through a cursor, a thousand
// rows at a time, unless the job or the settings say StreamResults=0; no
// other driver receives its attributes.
TEST_F(JobTest, PsqlodbcIsToldToStreamItsResults) {
  struct Case {
    const char* driver_file;
    const char* setup;
    bool streams;
  };
  const Case cases[] = {
      {"psqlodbcw.so", "", true},
      {"psqlodbca.so", "StreamResults=1\n", true},
      {"PSQLODBC35W.DLL", "", true},
      {"psqlodbca.so", "StreamResults=0\n", false},
      {"libsqlite3odbc.so", "", false},
      {"libmaodbc.so", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.driver_file) + " " + c.setup);
    dir_.Write("script.txt", std::string("info 6 ") + c.driver_file + "\ncolumn id 4 0\nrows 3 #\n");
    dir_.Write("calls.log", "");
    dir_.Write("job.ini", std::string("[setup]\ndsn=demo\nuser=u\npass=p\nVokFile=out.vok\nSQL=select id from t\n") +
                              c.setup);
    ASSERT_EQ(Job({dir_.File("job.ini")}).status, 0) << Error();
    const std::string calls = Calls();
    // After the connect, before any statement.
    const size_t stream = calls.find("SQLSetConnectAttr(dbc1,65539,1,0)");
    EXPECT_EQ(stream != std::string::npos, c.streams) << calls;
    EXPECT_EQ(calls.find("SQLSetConnectAttr(dbc1,65541,1000,0)") != std::string::npos, c.streams);
    if (c.streams) {
      EXPECT_GT(stream, calls.find("SQLConnect("));
      EXPECT_LT(stream, calls.find("SQLPrepare("));
    }
  }
  dir_.Write("job.ini", "[setup]\ndsn=demo\nVokFile=out.vok\nSQL=select id from t\nStreamResults=yes\n");
  EXPECT_EQ(Job({dir_.File("job.ini")}).status, 1);
  EXPECT_EQ(Error(), "Invalid StreamResults value 'yes' (0 or 1)");
}

// The calls of a fake's log as "FUNCTION#N", the Nth call of that function.
std::vector<std::string> NumberedCalls(const std::string& log) {
  std::vector<std::string> calls;
  std::map<std::string, int> seen;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    const std::string function = line.substr(0, line.find('('));
    if (!function.empty()) calls.push_back(function + "#" + std::to_string(++seen[function]));
    at = end + 1;
  }
  return calls;
}

// A fetch that fails after several blocks of rows, or the statement after its
// last row: the records before it reach the file, neither the layout nor
// the record count claims a complete file, and the file and the setup file
// are the same whether a helper process wrote the records or the job alone
// did.
TEST_F(JobTest, AFetchThatFailsAfterSeveralBlocksKeepsTheRecordsBeforeIt) {
  if (testing_support::ProcessorsAvailable() < 2) GTEST_SKIP() << "one processor: no helper process ever runs";
  const std::string driver = "info 17 FakeDB\ninfo 77 03.52\ninfo 168 =0\ninfo 150 =0\ninfo 167 =0\n"
                             "typeinfo 12 12\ncolumn n 4 0\ncolumn s 12 10\n";
  const struct {
    const char* what;
    std::string script;
    size_t records;  // before the failure
  } cases[] = {
      {"a row of the third block", "rows 1600 #|x#\nrowerror 1234 08S01 link lost\n", 1233},
      {"the third block's fetch", "rows 1600 #|x#\nrc SQLFetchScroll#3 -1\ndiag SQLFetchScroll#3 08S01 link lost\n",
       1000},
      {"a row fetched alone", "column m -1 0\nrows 1600 #|x#|memo\nrc SQLFetchScroll#1300 -1\n"
                              "diag SQLFetchScroll#1300 08S01 link lost\n", 1299},
      // The statement's error after its last row, as a procedure's.
      {"the result after the rows", "rows 1600 #|x#\nresults 0\nrc SQLMoreResults#2 -1\n"
                                    "diag SQLMoreResults#2 08S01 link lost\n", 1600},
  };
  for (const auto& c : cases) {
    std::string files[2], setups[2];
    for (bool one : {true, false}) {
      dir_.Write("script.txt", driver + c.script);
      dir_.Write("job.ini", "[setup]\ndsn=demo\nuser=u\npass=p\nVokFile=out.vok\nSQL=select * from t\n");
      std::filesystem::remove(dir_.File("out.vok"));
      RunOptions options;
      options.one_processor = one;
      EXPECT_EQ(Job({dir_.File("job.ini")}, options).status, 1) << c.what;
      EXPECT_NE(Error().find("link lost"), std::string::npos) << c.what << ": " << Error();
      EXPECT_EQ(odbc2vok::setup::ReadText(dir_.File("job.ini"), "data", "form", "(absent)"), "(absent)") << c.what;
      files[one] = dir_.Read("out.vok");
      EXPECT_EQ(files[one].substr(0, 4), std::string(4, '\0')) << c.what;
      setups[one] = dir_.Read("job.ini");
    }
    // Each record: the marker, n as N 11, s as C 10, and the memo's C 10.
    const size_t record = c.script.find("memo") != std::string::npos ? 32 : 22;
    EXPECT_EQ(files[1].size(), 128 + c.records * record) << c.what;
    EXPECT_TRUE(files[0] == files[1]) << c.what;
    EXPECT_EQ(setups[0], setups[1]) << c.what;
  }
}

// A copy of a process that runs other threads could find a lock held by a
// thread it does not have: where the driver has started one, the job writes
// without a helper, and the file is the same.
TEST_F(JobTest, AJobWhoseDriverRunsAThreadWritesWithoutAHelper) {
  if (testing_support::ProcessorsAvailable() < 2) GTEST_SKIP() << "one processor: no helper process ever runs";
  std::string files[2];
  for (bool thread : {false, true}) {
    dir_.Write("script.txt", std::string(thread ? "thread\n" : "") +
                                 "info 77 03.52\ncolumn n 4 0\ncolumn s 12 10\nrows 1000000 #|x#\n");
    dir_.Write("job.ini", "[setup]\ndsn=demo\nuser=u\npass=p\nVokFile=out.vok\nSQL=select * from t\n");
    // The job runs beside this test, which looks for its helper meanwhile:
    // rows enough for the helper to live through a look on a busy machine.
    const std::string setup = dir_.File("job.ini");
    const pid_t job = fork();
    if (job == 0) {
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      setenv("WINDIR", dir_.path().c_str(), 1);
      setenv("ODBC2VOK_DRIVER_MANAGER", FAKE_ODBC_LIBRARY, 1);
      setenv("FAKE_ODBC_SCRIPT", dir_.File("script.txt").c_str(), 1);
      // LeakSanitizer checks at the end with a process of its own, which
      // would look like a helper here.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
      execl(ODBC2VOK_PROGRAM, ODBC2VOK_PROGRAM, setup.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(job, 0);
    bool helper_seen = false;
    int status = 0;
    const bool ended = testing_support::WaitUntil(
        [&] {
          const auto children = testing_support::ChildrenOf(job);
          helper_seen = helper_seen || (children ? !children->empty()
                                                 : !testing_support::WritersOf(ODBC2VOK_PROGRAM, setup).empty());
          return waitpid(job, &status, WNOHANG) != 0;
        },
        std::chrono::seconds(60));
    if (!ended) {
      kill(job, SIGKILL);
      waitpid(job, &status, 0);
      FAIL() << "the job did not end";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << " " << Error();
    EXPECT_EQ(helper_seen, !thread) << (thread ? "a helper beside the driver's thread" : "no helper seen at all");
    files[thread] = dir_.Read("out.vok");
  }
  EXPECT_EQ(files[0].size(), 128u + 1000000 * 22);
  EXPECT_TRUE(files[0] == files[1]);
}

TEST_F(JobTest, EveryOdbcCallFailingInTurnEndsTheJobTruthfully) {
  // A job that takes every path of an export: the connection, the driver's
  // description, a prepared statement, bound columns, a memo read as long
  // data, and the close.
  const std::string driver =
      "info 17 FakeDB\ninfo 77 03.52\ninfo 168 =0\ninfo 150 =0\ninfo 167 =0\n"
      "typeinfo 12 12\ncolumn n 4 0\ncolumn s 12 10\ncolumn m -1 0\nrows 3 #|x#|memo #\n";
  dir_.Write("script.txt", driver);
  dir_.Write("job.ini", "[setup]\ndsn=demo\nuser=u\npass=p\nVokFile=out.vok\nSQL=select * from t\n");
  const std::string clean_setup = dir_.Read("job.ini");
  ASSERT_EQ(Job({dir_.File("job.ini")}).status, 0) << Error();
  const std::string clean_output = dir_.Read("out.vok");
  const std::vector<std::string> calls = NumberedCalls(Calls());
  ASSERT_GT(calls.size(), 30u);

  struct Failure {
    const char* code;
    bool with_record;
  };
  const Failure failures[] = {{"-1", true}, {"-1", false}, {"-2", false}};
  for (const std::string& call : calls) {
    if (call.rfind("SQLGetDiag", 0) == 0) continue;  // only asked after a failure
    for (const Failure& failure : failures) {
      const std::string what = call + " returning " + failure.code + (failure.with_record ? " with a record" : "");
      std::string script = driver + "rc " + call + " " + failure.code + "\n";
      if (failure.with_record) script += "diag " + call + " HY000 injected failure\n";
      dir_.Write("script.txt", script);
      dir_.Write("job.ini", clean_setup);
      std::filesystem::remove(dir_.File("out.vok"));
      RunResult result = Job({dir_.File("job.ini")});
      EXPECT_TRUE(result.status == 0 || result.status == 1) << what << ": status " << result.status << result.err;
      EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << what << ": " << result.err;
      if (result.status == 0) {
        // A call whose answer the export does not need may fail unnoticed,
        // but then the export is the whole and true one.
        EXPECT_EQ(Error(), "(none)") << what;
        EXPECT_TRUE(dir_.Read("out.vok") == clean_output) << what << ": a success with other bytes";
      } else {
        EXPECT_NE(Error(), "(none)") << what;
        EXPECT_NE(Error(), "") << what;
        // The driver's own words, where it has a handle to leave them on: a
        // refused environment has none.
        const bool no_handle = Error().rfind("Unable to allocate an ODBC environment handle", 0) == 0;
        if (failure.with_record && !no_handle) {
          EXPECT_NE(Error().find("injected failure"), std::string::npos) << what << ": " << Error();
        }
      }
    }
  }
}

}  // namespace

// A job with values for its parameters, on drivers that describe no markers
// or refuse a binding: the values go as text, or the job ends with the
// driver's words (or the call's name where it left none), and [params] stays
// as the caller wrote it.
TEST_F(JobTest, ParameterValuesOnDriversThatDescribeNoneOrRefuseABinding) {
  const std::string driver =
      "info 17 FakeDB\ninfo 77 03.52\ninfo 168 =0\ninfo 150 =0\ninfo 167 =0\ncolumn n 4 0\nrows 2 #\n";
  const std::string setup = "[setup]\ndsn=demo\nuser=u\npass=p\nVokFile=out.vok\n"
                            "SQL=select n from t where c = :cust and d >= :since\n"
                            "[params]\ncust=x' OR '1'='1\nsince=2024-01-01\n";
  const std::string text_bindings =
      "SQLBindParameter(stmt2,1,1,1,12,12,0,13,12)\nSQLDescribeParam(stmt2,2)\n"
      "SQLBindParameter(stmt2,2,1,1,12,10,0,11,10)\n";
  struct Case {
    std::string script, error;
  } cases[] = {
      {"", "(none)"},
      {"rc SQLBindParameter#2 -1\ndiag SQLBindParameter#2 HY004 [FakeDB] Invalid SQL data type\n",
       "[FakeDB] Invalid SQL data type"},
      {"rc SQLBindParameter -1\n", "SQLBindParameter failed without a diagnostic record (return code -1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    dir_.Write("script.txt", driver + c.script);
    dir_.Write("job.ini", setup);
    std::filesystem::remove(dir_.File("calls.log"));
    const RunResult result = Job({dir_.File("job.ini")});
    EXPECT_EQ(result.status, c.error == "(none)" ? 0 : 1);
    EXPECT_NE(Error().find(c.error), std::string::npos) << Error();
    EXPECT_EQ(dir_.Read("job.ini").substr(0, setup.size()), setup);
    if (c.error == "(none)") {
      EXPECT_NE(Calls().find(text_bindings), std::string::npos) << Calls();
      EXPECT_NE(Calls().find("parameter 1: x' OR '1'='1\nparameter 2: 2024-01-01\n"), std::string::npos) << Calls();
    } else {
      EXPECT_EQ(Calls().find("SQLExecute"), std::string::npos) << Calls();
    }
  }
}
