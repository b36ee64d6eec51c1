// A calling program waits for the job: whatever holds the job up, a lock
// held by another session, a server that accepts and never answers, a stop
// request from outside, the wait ends within its bound, with exit status 1,
// the reason in [data] Error, the setup file whole and no helper left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "setup/setup_file.h"
#include "support/data_sources.h"
#include "support/hex.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace {

using testing_support::DataSource;
using testing_support::DataSources;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// How long another session holds its lock: longer than any bound tested.
constexpr int kLockSeconds = 8;

// What a loaded machine of two processors adds to a bound that users are
// promised (a time limit or a stop request, and two seconds): the tests
// check that the job ends, not how busy the machine is.
constexpr double kSlack = 1.5;

class BoundedTest : public ::testing::Test {
 protected:
  const DataSources& sources_ = DataSources::Get();

  static std::string Table(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  }

  // The job on |dsn|, sent |signal| after |signal_after| when set; its
  // duration in |seconds|.
  RunResult Job(const std::string& dsn, const std::string& user, const std::string& password, const std::string& sql,
                const std::string& extra, double& seconds, int signal = 0,
                std::chrono::milliseconds signal_after = std::chrono::milliseconds(0)) {
    dir_.Write("job.ini", "[setup]\ndsn=" + dsn + "\nuser=" + user + "\npass=" + password +
                              "\nVokFile=out.vok\nSQL=" + sql + "\n" + extra);
    RunOptions options;
    options.directory = dir_.path();
    options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                           {"WINDIR", dir_.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    options.timeout_seconds = 30;
    if (signal != 0) {
      options.kill_after = signal_after;
      options.kill_signal = signal;
    }
    const auto started = std::chrono::steady_clock::now();
    RunResult result = testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
  }
  std::string Key(const std::string& key) {
    return odbc2vok::setup::ReadText(dir_.File("job.ini"), "data", key, "(absent)");
  }

  // The setup file keeps every line the caller wrote, and gains [data].
  void ExpectSetupWhole(const std::string& dsn) {
    const std::string text = dir_.Read("job.ini");
    EXPECT_THAT(text, ::testing::StartsWith("[setup]\ndsn=" + dsn + "\n"));
    EXPECT_THAT(text, ::testing::HasSubstr("\n[data]\nError="));
  }

  TempDir dir_;
};

// Another session that holds a lock on |table| for kLockSeconds, from when
// this returns: as the DBMS of |source| allows one to.
std::thread HoldLock(const DataSources& sources, const DataSource& source, const std::string& table,
                     const TempDir& dir) {
  RunOptions options;
  options.environment = {{"ODBCSYSINI", sources.odbcsysini}, {"ODBCINI", sources.odbcini}};
  options.timeout_seconds = 30;
  std::string program = "/usr/bin/isql";
  std::vector<std::string> arguments = {"-b", source.dsn, source.user, source.password};
  const std::string seconds = std::to_string(kLockSeconds);
  if (source.kind == "postgresql") {
    options.input = "DO $$ BEGIN LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE; PERFORM pg_sleep(" + seconds +
                    "); END $$\n";
  } else if (source.kind == "mariadb") {
    options.input = "LOCK TABLES " + table + " WRITE\nDO SLEEP(" + seconds + ")\n";
  } else {
    // SQLite: an exclusive transaction of another connection to the file.
    program = "/usr/bin/python3";
    arguments = {"-c", "import sqlite3, sys, time\n"
                       "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                       "c.execute('begin exclusive')\n"
                       "c.execute('insert into " + table + " values (2)')\n"
                       "open(sys.argv[2], 'w').close()\n"
                       "time.sleep(" + seconds + ")\n",
                 sources.odbcsysini + "/test.db", dir.File("locked")};
  }
  std::thread holder([=] { testing_support::Run(program, arguments, options); });
  if (source.kind == "sqlite") {
    for (int i = 0; i < 100 && !std::filesystem::exists(dir.File("locked")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  return holder;
}

// A statement blocked by another session's lock fails within QueryTimeout
// and two seconds, in the driver's words where it ended the statement, and
// within two seconds of a stop request without a time limit.
TEST_F(BoundedTest, AStatementBlockedByALockEndsWithinItsBound) {
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    const std::string t = Table("locked");
    sources_.Execute(source, "create table " + t + " (i integer)\ninsert into " + t + " values (1)\n");
    const std::string sql = "select i from " + t;
    struct Case {
      std::string extra;
      int signal;
      double bound;
      std::string error_start;
    };
    const Case cases[] = {
        {"QueryTimeout=2\n", 0, 2.0 + 2.0 + kSlack, "passed its time limit of 2 seconds (QueryTimeout)"},
        {"", SIGTERM, 1.0 + 2.0 + kSlack, "The job was stopped by SIGTERM"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.extra + std::to_string(c.signal));
      std::filesystem::remove(dir_.File("locked"));
      std::thread holder = HoldLock(sources_, source, t, dir_);
      double seconds = 0;
      RunResult result = Job(source.dsn, source.user, source.password, sql, c.extra, seconds, c.signal,
                             std::chrono::milliseconds(1000));
      holder.join();
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_LT(seconds, c.bound);
      EXPECT_THAT(Key("Error"), ::testing::HasSubstr(c.error_start));
      ExpectSetupWhole(source.dsn);
    }
  }
}

// A port that accepts a connection and never answers: LoginTimeout bounds
// the connect whether or not the driver keeps it, and a stop request ends it.
TEST_F(BoundedTest, AServerThatNeverAnswersHoldsTheLoginNoLongerThanItsBound) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 16), 0);  // connections wait in the backlog, never accepted
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const std::string drivers = testing_support::ReadFile(sources_.odbcsysini + "/odbcinst.ini");
  std::string dsns;
  std::vector<std::string> names;
  if (drivers.find("[PostgreSQL ANSI]") != std::string::npos) {
    dsns += "\n[silent_pg]\nDriver=PostgreSQL ANSI\nServername=127.0.0.1\nPort=" + port + "\nDatabase=x\n";
    names.push_back("silent_pg");
  }
  if (drivers.find("[MariaDB Unicode]") != std::string::npos) {
    dsns += "\n[silent_maria]\nDriver=MariaDB Unicode\nServer=127.0.0.1\nPort=" + port + "\nDatabase=x\n";
    names.push_back("silent_maria");
  }
  if (names.empty()) GTEST_SKIP() << "neither the PostgreSQL nor the MariaDB driver is registered";
  {
    std::ofstream ini(sources_.odbcini, std::ios::app);
    ini << dsns;
  }
  for (const std::string& dsn : names) {
    SCOPED_TRACE(dsn);
    double seconds = 0;
    RunResult result = Job(dsn, "u", "p", "select 1", "LoginTimeout=2\n", seconds);
    EXPECT_EQ(result.status, 1);
    EXPECT_LT(seconds, 2.0 + 2.0 + kSlack);
    EXPECT_THAT(Key("Error"), ::testing::HasSubstr("passed its time limit of 2 seconds (LoginTimeout)"));
    ExpectSetupWhole(dsn);

    result = Job(dsn, "u", "p", "select 1", "", seconds, SIGHUP, std::chrono::milliseconds(1000));
    EXPECT_EQ(result.status, 1);
    EXPECT_LT(seconds, 1.0 + 2.0 + kSlack);
    EXPECT_EQ(Key("Error"), "The job was stopped by SIGHUP");
    ExpectSetupWhole(dsn);
  }
  ::close(listener);
}

// Stopped in the middle of an export, with its helper writing the records:
// the job ends at once, the helper with it, and the file counts no record.
TEST_F(BoundedTest, AJobStoppedMidExportLeavesNoHelperAndNoCount) {
  const DataSource& sqlite = sources_.SQLite();
  const std::string sql = "with recursive r(i) as (select 1 union all select i + 1 from r where i < 20000000) "
                          "select i, 'name ' || i from r";
  double seconds = 0;
  RunResult result = Job(sqlite.dsn, "", "", sql, "", seconds, SIGINT, std::chrono::milliseconds(800));
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_LT(seconds, 0.8 + 2.0 + kSlack);
  EXPECT_EQ(Key("Error"), "The job was stopped by SIGINT");
  ExpectSetupWhole(sqlite.dsn);
  EXPECT_THAT(testing_support::ProcessesOn(ODBC2VOK_PROGRAM, dir_.File("job.ini")), ::testing::IsEmpty());
  const std::string file = dir_.Read("out.vok");
  ASSERT_GE(file.size(), 128u) << "rows were written before the stop";
  EXPECT_EQ(testing_support::Hex(file.substr(0, 4)), "00 00 00 00 ");
  // Nothing of the setup file's replacement is left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "job.ini" || name == "out.vok") << name;
  }
}

// Without a time limit, the job runs a second thread only where it can do
// something: cancel, on a stop request, a statement that a server runs. A job
// whose driver runs the statement in the job's own process keeps to one
// thread, since a second makes each of the driver's locks dearer; a stop
// request still ends it in time (above).
TEST_F(BoundedTest, WithoutALimitOnlyAJobOnAServerRunsASecondThread) {
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    std::string sql = "with recursive r(i) as (select 1 union all select i + 1 from r where i < 20000000) "
                      "select i, 'name ' || i from r";
    if (source.kind == "postgresql") sql = "select pg_sleep(4)";
    if (source.kind == "mariadb") sql = "select sleep(4)";
    // The most threads the job ran at once, looked at until the stop.
    std::atomic<int> threads{-1};
    std::thread observer([&] {
      for (int looked = 0; looked < 30; ++looked) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        threads = std::max(threads.load(), testing_support::JobThreads(ODBC2VOK_PROGRAM, dir_.File("job.ini")));
      }
    });
    double seconds = 0;
    RunResult result = Job(source.dsn, source.user, source.password, sql, "", seconds, SIGTERM,
                           std::chrono::milliseconds(1600));
    observer.join();
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(Key("Error"), "The job was stopped by SIGTERM");
    if (source.kind == "sqlite") {
      EXPECT_EQ(threads, 1);
    } else {
      EXPECT_GE(threads, 2);
      // Cancelled on the server a look after the request, not given up on
      // after the grace.
      EXPECT_LT(seconds, 1.6 + 1.2);
    }
  }
}

// A statement of |source| that runs for at least about |seconds| (SQLite:
// on a fast machine) and then succeeds.
std::string SlowStatement(const DataSource& source, int seconds) {
  if (source.kind == "postgresql") return "select pg_sleep(" + std::to_string(seconds) + ") is null as slept";
  if (source.kind == "mariadb") return "select sleep(" + std::to_string(seconds) + ") as slept";
  return "with recursive r(i) as (select 1 union all select i + 1 from r where i < " +
         std::to_string(seconds * 3000000) + ") select count(*) as n from r";
}

// The setup file gains no copy beside it, and nothing of the job is left.
void ExpectNothingLeft(const TempDir& dir) {
  EXPECT_THAT(testing_support::ProcessesOn(ODBC2VOK_PROGRAM, dir.File("job.ini")), ::testing::IsEmpty());
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "job.ini" || name == "out.vok") << name;
  }
}

// Stop requests as callers deliver them: a request the caller set to be
// ignored (nohup, a background job of a shell) leaves the job to finish; the
// same request delivered again, to the job and then to its group (timeout,
// shells, service managers), is one request, reported; a second, later
// request ends the job at once, with the report of the first.
TEST_F(BoundedTest, StopRequestsAsCallersDeliverThem) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::vector<std::string> wrapper;  // the program the job is started through
    std::vector<testing_support::RunOptions::Delivery> deliveries;
    std::string error;  // empty: the job succeeds
  };
  const auto at = [](int ms, int signal, bool to_group) {
    return testing_support::RunOptions::Delivery{milliseconds(ms), signal, to_group, {}};
  };
  const Case cases[] = {
      {"nohup, the terminal closes", {"/usr/bin/nohup"}, {at(500, SIGHUP, true)}, ""},
      // The shell outlives the Ctrl-C meant for its foreground, and waits on.
      {"a background job, Ctrl-C at the terminal",
       {"/bin/sh", "-c", "trap : INT; \"$0\" \"$@\" & p=$!; wait $p; s=$?; [ $s -gt 128 ] && { wait $p; s=$?; }; exit $s"},
       {at(500, SIGINT, true)}, ""},
      {"timeout: to the job, then to its group", {}, {at(500, SIGTERM, false), at(502, SIGTERM, true)},
       "The job was stopped by SIGTERM"},
      {"a second request early", {}, {at(150, SIGINT, false), at(1250, SIGINT, false)},
       "The job was stopped by SIGINT"},
      {"a second request late", {}, {at(900, SIGINT, false), at(2000, SIGINT, false)},
       "The job was stopped by SIGINT"},
      {"a second request of another kind", {}, {at(400, SIGTERM, false), at(450, SIGHUP, true)},
       "The job was stopped by SIGTERM"},
  };
  for (const DataSource& source : sources_.All()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(source.kind + ": " + c.name);
      dir_.Write("job.ini", "[setup]\ndsn=" + source.dsn + "\nuser=" + source.user + "\npass=" + source.password +
                                "\nVokFile=out.vok\nSQL=" + SlowStatement(source, c.error.empty() ? 1 : 10) + "\n");
      RunOptions options;
      options.directory = dir_.path();
      options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                             {"WINDIR", dir_.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
      options.timeout_seconds = 30;
      options.deliveries = c.deliveries;
      std::vector<std::string> arguments(c.wrapper.begin(), c.wrapper.end());
      std::string program = ODBC2VOK_PROGRAM;
      if (!arguments.empty()) {
        program = arguments.front();
        arguments.erase(arguments.begin());
        arguments.push_back(ODBC2VOK_PROGRAM);
      }
      arguments.push_back(dir_.File("job.ini"));
      const auto started = std::chrono::steady_clock::now();
      const RunResult result = testing_support::Run(program, arguments, options);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (c.error.empty()) {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Key("Error"), "(absent)");
        EXPECT_NE(Key("form"), "(absent)");
      } else {
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(Key("Error"), c.error);
        EXPECT_EQ(Key("form"), "(absent)");
        ExpectSetupWhole(source.dsn);
        EXPECT_LT(seconds, c.deliveries.front().after.count() / 1e6 + 2.0 + kSlack);
      }
      ExpectNothingLeft(dir_);
      std::filesystem::remove(dir_.File("out.vok"));
    }
  }
}

// A stop request at any moment of a short job, the end included: the job
// either succeeded before it (status 0, the layout keys, no Error) or failed
// for it (status 1, Error alone), and the setup file has exactly one of the
// two reports, whole.
TEST_F(BoundedTest, AStopAtAnyMomentLeavesOneReport) {
  const DataSource& sqlite = sources_.SQLite();
  const std::string sql = "with recursive r(i) as (select 1 union all select i + 1 from r where i < 20000) "
                          "select i, 'name ' || i as name from r";
  double seconds = 0;
  ASSERT_EQ(Job(sqlite.dsn, "", "", sql, "", seconds).status, 0);
  const double whole = seconds;
  constexpr int kRuns = 24;
  int stopped = 0;
  for (int run = 0; run < kRuns; ++run) {
    std::filesystem::remove(dir_.File("out.vok"));
    const auto delay = std::chrono::milliseconds(static_cast<int>(whole * 1000 * 1.2 * run / kRuns));
    RunResult result = Job(sqlite.dsn, "", "", sql, "", seconds, run % 2 == 0 ? SIGTERM : SIGINT, delay);
    SCOPED_TRACE("stopped after " + std::to_string(delay.count()) + " ms");
    const std::string text = dir_.Read("job.ini");
    const bool has_error = text.find("\nError=") != std::string::npos;
    const bool has_keys = text.find("\nform=") != std::string::npos;
    if (result.status == 0) {
      EXPECT_FALSE(has_error) << text;
      EXPECT_TRUE(has_keys) << text;
    } else if (result.status > 128) {
      // Before the program could catch a request, it ended as any program
      // does, before it had touched the setup file.
      EXPECT_FALSE(has_error || has_keys) << text;
    } else {
      ++stopped;
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_THAT(Key("Error"), ::testing::StartsWith("The job was stopped by SIG"));
      EXPECT_FALSE(has_keys) << text;
    }
    ExpectNothingLeft(dir_);
  }
  EXPECT_GT(stopped, 0) << "no request came before the job's end";
}

// A helper that stops answering, then a stop request: the job ends within
// its bound, its helper with it, and the next job on the same file works.
TEST_F(BoundedTest, AStalledHelperEndsWithTheJob) {
  if (testing_support::ProcessorsAvailable() < 2) GTEST_SKIP() << "a helper needs a second processor";
  const DataSource& sqlite = sources_.SQLite();
  const std::string sql = "with recursive r(i) as (select 1 union all select i + 1 from r where i < 20000000) "
                          "select i, 'name ' || i from r";
  dir_.Write("job.ini", "[setup]\ndsn=" + sqlite.dsn + "\nVokFile=out.vok\nSQL=" + sql + "\n");
  RunOptions options;
  options.directory = dir_.path();
  options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                         {"WINDIR", dir_.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  options.timeout_seconds = 30;
  options.kill_after = std::chrono::milliseconds(2000);
  options.kill_signal = SIGTERM;
  std::thread staller([&] {
    for (int looked = 0; looked < 40; ++looked) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      const std::vector<int> helpers = testing_support::WritersOf(ODBC2VOK_PROGRAM, dir_.File("job.ini"));
      if (!helpers.empty()) {
        ::kill(helpers.front(), SIGSTOP);
        return;
      }
    }
  });
  const auto started = std::chrono::steady_clock::now();
  RunResult result = testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  staller.join();
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_LT(seconds, 2.0 + 2.0 + kSlack);
  EXPECT_EQ(Key("Error"), "The job was stopped by SIGTERM");
  // The helper is the job's child: it ends with it.
  for (int looked = 0; looked < 40 && !testing_support::ProcessesOn(ODBC2VOK_PROGRAM, dir_.File("job.ini")).empty();
       ++looked) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ExpectNothingLeft(dir_);
  double again = 0;
  EXPECT_EQ(Job(sqlite.dsn, "", "", "select 1 as one", "", again).status, 0) << Key("Error");
}

// What a job's helper holds: its channel, the output file, the job's standard
// error; standard input and output lead nowhere; no server's socket, no
// other file of the job.
TEST_F(BoundedTest, AHelperKeepsOnlyItsChannelAndTheFile) {
  if (testing_support::ProcessorsAvailable() < 2) GTEST_SKIP() << "a helper needs a second processor";
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    std::string sql = "with recursive r(i) as (select 1 union all select i + 1 from r where i < 20000000) "
                      "select i, 'name ' || i as name from r";
    if (source.kind == "postgresql") sql = "select i, 'name ' || i as name from generate_series(1, 20000000) i";
    if (source.kind == "mariadb") {
      sql = "with recursive r(i) as (select 1 union all select i + 1 from r where i < 1000000) "
            "select i, concat('name ', i) as name from r";
    }
    dir_.Write("job.ini", "[setup]\ndsn=" + source.dsn + "\nuser=" + source.user + "\npass=" + source.password +
                              "\nVokFile=out.vok\nSQL=" + sql + "\n");
    std::vector<std::string> held;
    std::atomic<bool> seen{false};
    std::thread looker([&] {
      for (int looked = 0; looked < 1000 && !seen; ++looked) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int helper : testing_support::WritersOf(ODBC2VOK_PROGRAM, dir_.File("job.ini"))) {
          // Once it has settled in: a helper closes what it does not keep first.
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          std::error_code error;
          const std::string fds = "/proc/" + std::to_string(helper) + "/fd";
          for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
            std::string target = std::filesystem::read_symlink(it->path(), error).string();
            if (target.rfind("socket:", 0) == 0) target = "socket";
            held.push_back(it->path().filename().string() + " " + target);
          }
          seen = !held.empty();
          if (seen) {
            // Done looking: the job may end.
            const std::vector<int> jobs = testing_support::ProcessesOn(ODBC2VOK_PROGRAM, dir_.File("job.ini"));
            for (int job : jobs) {
              if (job != helper) ::kill(job, SIGTERM);
            }
          }
          break;
        }
      }
    });
    double seconds = 0;
    Job(source.dsn, source.user, source.password, sql, "", seconds);
    looker.join();
    // A driver that runs threads of its own at that moment gets no helper.
    if (!seen && source.kind != "sqlite") continue;
    ASSERT_TRUE(seen) << "no helper seen";
    EXPECT_THAT(held, ::testing::UnorderedElementsAre("0 /dev/null", "1 /dev/null", ::testing::StartsWith("2 pipe:"),
                                                      ::testing::EndsWith(" socket"), ::testing::EndsWith("/out.vok")))
        << ::testing::PrintToString(held);
  }
}

}  // namespace
