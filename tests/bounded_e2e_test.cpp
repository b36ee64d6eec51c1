// A calling program waits for the job: whatever holds the job up, a lock
// held by another session, a server that accepts and never answers, a stop
// request from outside, the wait ends within its bound, with exit status 1,
// the reason in [data] Error, the setup file whole and no helper left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "setup/setup_file.h"
#include "support/data_sources.h"
#include "support/hex.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Clock;
using testing_support::DataSource;
using testing_support::DataSources;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// What a loaded machine of two processors adds to a bound that users are
// promised (a time limit or a stop request, and two seconds): the tests
// check that the job ends, not how busy the machine is.
constexpr double kSlack = 1.5;

// Seconds from the first signal sent to the job's end; far beyond any bound
// when none was sent.
double AfterStop(const RunResult& result) {
  return result.deliveries.empty() ? 1e9 : result.seconds - result.deliveries.front();
}

// What isql prints for |sql| on |source|.
std::string Ask(const DataSources& sources, const DataSource& source, const std::string& sql) {
  RunOptions options;
  options.environment = {{"ODBCSYSINI", sources.odbcsysini}, {"ODBCINI", sources.odbcini}};
  options.input = sql + "\n";
  options.timeout_seconds = 30;
  return testing_support::Run("/usr/bin/isql", {"-b", source.dsn, source.user, source.password}, options).out;
}

// True where isql printed a count of |n| or more as the first value.
bool CountAtLeast(const std::string& printed, int n) {
  const size_t at = printed.find("\n| ", printed.find("| n"));
  return at != std::string::npos && std::atoi(printed.c_str() + at + 3) >= n;
}

class BoundedTest : public ::testing::Test {
 protected:
  const DataSources& sources_ = DataSources::Get();

  static std::string Table(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  }

  // The job on |dsn|, sent the signals of |deliveries|.
  RunResult Job(const std::string& dsn, const std::string& user, const std::string& password, const std::string& sql,
                const std::string& extra, std::vector<RunOptions::Delivery> deliveries = {}) {
    dir_.Write("job.ini", "[setup]\ndsn=" + dsn + "\nuser=" + user + "\npass=" + password +
                              "\nVokFile=out.vok\nSQL=" + sql + "\n" + extra);
    RunOptions options;
    options.directory = dir_.path();
    options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                           {"WINDIR", dir_.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    options.timeout_seconds = 30;
    options.deliveries = std::move(deliveries);
    return testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options);
  }
  // The job's process, not its helper; 0 before it runs or after it has ended.
  int JobProcess() {
    const std::vector<int> helpers = testing_support::WritersOf(ODBC2VOK_PROGRAM, dir_.File("job.ini"));
    for (int process : testing_support::ProcessesOn(ODBC2VOK_PROGRAM, dir_.File("job.ini"))) {
      if (std::find(helpers.begin(), helpers.end(), process) == helpers.end()) return process;
    }
    return 0;
  }
  // True once the job's statement, |sql|, runs: on the server;
  // on SQLite, whose driver runs it in the job, once the job has the
  // database open.
  bool StatementRuns(const DataSource& source, const std::string& sql) {
    if (source.kind == "postgresql") {
      return CountAtLeast(Ask(sources_, source, "select count(*) as n from pg_stat_activity where state = 'active' "
                                                "and query like '%" + sql + "%' and pid <> pg_backend_pid()"), 1);
    }
    if (source.kind == "mariadb") {
      return CountAtLeast(Ask(sources_, source, "select count(*) as n from information_schema.processlist "
                                                "where info like '%" + sql + "%' and id <> connection_id()"), 1);
    }
    std::error_code error;
    const std::string fds = "/proc/" + std::to_string(JobProcess()) + "/fd";
    for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
      if (std::filesystem::read_symlink(it->path(), error).filename() == "test.db") return true;
    }
    return false;
  }
  // True once the job's file holds more than |bytes|; by default, records
  // beside the header: the export is under way.
  bool RowsWritten(uintmax_t bytes = 128) {
    std::error_code error;
    return std::filesystem::file_size(dir_.File("out.vok"), error) > bytes && !error;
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

// Another session that holds a lock on |table| while this lives, as the DBMS
// of |source| allows one to: it holds it until it is let go, so that a case
// takes as long as the job does, not as long as a lock was set to last.
class HeldLock {
 public:
  HeldLock(const DataSources& sources, const DataSource& source, const std::string& table)
      : sources_(sources), source_(source), table_(table) {
    RunOptions options;
    options.environment = {{"ODBCSYSINI", sources.odbcsysini}, {"ODBCINI", sources.odbcini}};
    options.timeout_seconds = 60;
    std::string program = "/usr/bin/isql";
    std::vector<std::string> arguments = {"-b", source.dsn, source.user, source.password};
    if (source.kind == "postgresql") {
      // A table lock lasts as long as its transaction, which isql ends with
      // each statement: one statement holds it, until the session is ended.
      options.input = "DO $$ BEGIN LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE; PERFORM pg_sleep(60); END $$\n";
    } else if (source.kind == "mariadb") {
      // Held as long as the session lasts: until isql reads the end of its input.
      options.input = "LOCK TABLES " + table + " WRITE\nselect 'locked' as held\n";
    } else {
      // SQLite: an exclusive transaction of another connection to the file.
      program = "/usr/bin/python3";
      arguments = {"-c", "import sqlite3, sys\n"
                         "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                         "c.execute('begin exclusive')\n"
                         "c.execute('insert into " + table + " values (2)')\n"
                         "print('locked', flush=True)\n"
                         "sys.stdin.read()\n",
                   sources.odbcsysini + "/test.db"};
    }
    holder_ = std::make_unique<testing_support::Started>(program, arguments, options);
    if (source.kind == "postgresql") {
      held_ = testing_support::WaitUntil([&] { return CountAtLeast(Ask(sources_, source_, Locks("granted")), 1); },
                                         std::chrono::seconds(20));
    } else {
      held_ = holder_->AwaitOutput("locked", std::chrono::seconds(20));
      held_at_ = Clock::now();
    }
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() {
    if (source_.kind == "postgresql") {
      Ask(sources_, source_, "select pg_terminate_backend(pid) from pg_locks where relation = '" + table_ +
                                 "'::regclass and mode = 'AccessExclusiveLock' and granted");
    }
    holder_->Finish();
  }

  bool held() const { return held_; }

  // True once a session other than the holder waits for the lock: the job,
  // held up. |job| is the job's process.
  bool Awaited(int job) const {
    if (source_.kind == "postgresql") return CountAtLeast(Ask(sources_, source_, Locks("not granted")), 1);
    if (source_.kind == "mariadb") {
      return CountAtLeast(Ask(sources_, source_, "select count(*) as n from information_schema.processlist "
                                                 "where state like 'Waiting for table%' and info like '%" +
                                                     table_ + "%'"), 1);
    }
    // SQLite's driver waits for a lock in its busy handler, which sleeps
    // between attempts; nothing else in the job sleeps so. Where the kernel
    // does not say where a process waits, the job has surely come to the
    // lock two seconds after it was taken.
    if (!testing_support::KernelNamesWaits()) return job > 0 && Clock::now() - held_at_ > std::chrono::seconds(2);
    return job > 0 && testing_support::WaitingIn(job).find("nanosleep") != std::string::npos;
  }

 private:
  std::string Locks(const std::string& granted) const {
    return "select count(*) as n from pg_locks where relation = '" + table_ + "'::regclass and " + granted;
  }

  const DataSources& sources_;
  const DataSource& source_;
  const std::string table_;
  std::unique_ptr<testing_support::Started> holder_;
  bool held_ = false;
  Clock::time_point held_at_;
};

// A statement blocked by another session's lock fails within QueryTimeout
// and two seconds, in the driver's words where it ended the statement, and
// within two seconds of a stop request without a time limit. The limit is
// the driver's to keep first, in whole seconds: the one second the case
// waits for, with the grace after it.
TEST_F(BoundedTest, AStatementBlockedByALockEndsWithinItsBound) {
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    const std::string t = Table("locked");
    sources_.Execute(source, "create table " + t + " (i integer)\ninsert into " + t + " values (1)\n");
    const std::string sql = "select i from " + t;
    struct Case {
      std::string extra;
      int signal;
      std::string error_start;
    };
    const Case cases[] = {
        {"QueryTimeout=1\n", 0, "passed its time limit of 1 second (QueryTimeout)"},
        {"", SIGTERM, "The job was stopped by SIGTERM"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.extra + std::to_string(c.signal));
      HeldLock lock(sources_, source, t);
      ASSERT_TRUE(lock.held());
      std::vector<RunOptions::Delivery> stop;
      // The request comes once the job waits for the lock.
      if (c.signal != 0) stop.push_back({{}, c.signal, false, [&] { return lock.Awaited(JobProcess()); }});
      RunResult result = Job(source.dsn, source.user, source.password, sql, c.extra, stop);
      EXPECT_EQ(result.status, 1) << result.err;
      if (c.signal != 0) {
        EXPECT_LT(AfterStop(result), 2.0 + kSlack);
      } else {
        EXPECT_LT(result.seconds, 1.0 + 2.0 + kSlack);
      }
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
  // A connection waits in the backlog: the job is connecting.
  const auto connecting = [listener] {
    pollfd pending{listener, POLLIN, 0};
    return ::poll(&pending, 1, 0) == 1;
  };
  for (const std::string& dsn : names) {
    SCOPED_TRACE(dsn);
    // The least limit a driver is told, a whole second: the case waits for
    // it, and for the grace after it where the driver does not keep it.
    RunResult result = Job(dsn, "u", "p", "select 1", "LoginTimeout=1\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_LT(result.seconds, 1.0 + 2.0 + kSlack);
    EXPECT_THAT(Key("Error"), ::testing::HasSubstr("passed its time limit of 1 second (LoginTimeout)"));
    ExpectSetupWhole(dsn);

    // The connections of the jobs before, which stay in the backlog, are
    // taken out of it: the next one there is this job's.
    while (connecting()) ::close(::accept(listener, nullptr, nullptr));
    result = Job(dsn, "u", "p", "select 1", "", {{{}, SIGHUP, false, connecting}});
    EXPECT_EQ(result.status, 1);
    EXPECT_LT(AfterStop(result), 2.0 + kSlack);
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
  // The request comes once records are written, by the helper where there is a second processor.
  const bool helper = testing_support::ProcessorsAvailable() >= 2;
  const auto mid_export = [&] {
    return RowsWritten() && (!helper || !testing_support::WritersOf(ODBC2VOK_PROGRAM, dir_.File("job.ini")).empty());
  };
  RunResult result = Job(sqlite.dsn, "", "", sql, "", {{{}, SIGINT, false, mid_export}});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_LT(AfterStop(result), 2.0 + kSlack);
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
    // The statement runs: on the server, or the export has gone on for
    // millions of rows, thousands of blocks.
    const auto running = [&] { return source.kind == "sqlite" ? RowsWritten(100 << 20) : StatementRuns(source, sql); };
    // The most threads the job ran at once, looked at until the stop, which
    // comes once the statement runs, a look after.
    int threads = -1;
    const auto looked_while_running = [&] {
      const bool runs = running();
      threads = std::max(threads, testing_support::JobThreads(ODBC2VOK_PROGRAM, dir_.File("job.ini")));
      return runs;
    };
    std::filesystem::remove(dir_.File("out.vok"));
    RunResult result =
        Job(source.dsn, source.user, source.password, sql, "", {{{}, SIGTERM, false, looked_while_running}});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(Key("Error"), "The job was stopped by SIGTERM");
    if (source.kind == "sqlite") {
      EXPECT_EQ(threads, 1);
    } else {
      EXPECT_GE(threads, 2);
      // Cancelled on the server a look after the request, not given up on
      // after the grace.
      EXPECT_LT(AfterStop(result), 1.2);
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
// request ends the job at once, with the report of the first. The first
// request comes once the statement runs (but for one that comes early, as
// the job starts); the time between two requests is the callers' own, set
// apart as the job tells requests apart: by the second within which a
// request delivered again is the same one.
TEST_F(BoundedTest, StopRequestsAsCallersDeliverThem) {
  using std::chrono::milliseconds;
  struct Case {
    const char* name;
    std::vector<std::string> wrapper;  // the program the job is started through
    bool once_running;                 // the first request comes once the statement runs
    std::vector<testing_support::RunOptions::Delivery> deliveries;
    std::string error;  // empty: the job succeeds
  };
  // |ms| after the request before, or the start.
  const auto at = [](int ms, int signal, bool to_group) {
    return testing_support::RunOptions::Delivery{milliseconds(ms), signal, to_group, {}};
  };
  const Case cases[] = {
      {"nohup, the terminal closes", {"/usr/bin/nohup"}, true, {at(0, SIGHUP, true)}, ""},
      // The shell outlives the Ctrl-C meant for its foreground, and waits on.
      {"a background job, Ctrl-C at the terminal",
       {"/bin/sh", "-c", "trap : INT; \"$0\" \"$@\" & p=$!; wait $p; s=$?; [ $s -gt 128 ] && { wait $p; s=$?; }; exit $s"},
       true, {at(0, SIGINT, true)}, ""},
      {"timeout: to the job, then to its group", {}, true, {at(0, SIGTERM, false), at(2, SIGTERM, true)},
       "The job was stopped by SIGTERM"},
      {"a second request early", {}, false, {at(150, SIGINT, false), at(1100, SIGINT, false)},
       "The job was stopped by SIGINT"},
      {"a second request late", {}, true, {at(0, SIGINT, false), at(1100, SIGINT, false)},
       "The job was stopped by SIGINT"},
      {"a second request of another kind", {}, true, {at(0, SIGTERM, false), at(50, SIGHUP, true)},
       "The job was stopped by SIGTERM"},
  };
  for (const DataSource& source : sources_.All()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(source.kind + ": " + c.name);
      const std::string sql = SlowStatement(source, c.error.empty() ? 1 : 10);
      dir_.Write("job.ini", "[setup]\ndsn=" + source.dsn + "\nuser=" + source.user + "\npass=" + source.password +
                                "\nVokFile=out.vok\nSQL=" + sql + "\n");
      RunOptions options;
      options.directory = dir_.path();
      options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                             {"WINDIR", dir_.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
      options.timeout_seconds = 30;
      options.deliveries = c.deliveries;
      if (c.once_running) options.deliveries.front().once = [&] { return StatementRuns(source, sql); };
      std::vector<std::string> arguments(c.wrapper.begin(), c.wrapper.end());
      std::string program = ODBC2VOK_PROGRAM;
      if (!arguments.empty()) {
        program = arguments.front();
        arguments.erase(arguments.begin());
        arguments.push_back(ODBC2VOK_PROGRAM);
      }
      arguments.push_back(dir_.File("job.ini"));
      const RunResult result = testing_support::Run(program, arguments, options);
      if (c.error.empty()) {
        EXPECT_EQ(result.deliveries.size(), c.deliveries.size()) << "the job ended before the request";
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Key("Error"), "(absent)");
        EXPECT_NE(Key("form"), "(absent)");
      } else {
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(Key("Error"), c.error);
        EXPECT_EQ(Key("form"), "(absent)");
        ExpectSetupWhole(source.dsn);
        EXPECT_LT(AfterStop(result), 2.0 + kSlack);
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
  const RunResult first = Job(sqlite.dsn, "", "", sql, "");
  ASSERT_EQ(first.status, 0);
  const double whole = first.seconds;
  constexpr int kRuns = 24;
  int stopped = 0;
  for (int run = 0; run < kRuns; ++run) {
    std::filesystem::remove(dir_.File("out.vok"));
    const auto delay = std::chrono::milliseconds(static_cast<int>(whole * 1000 * 1.2 * run / kRuns));
    RunResult result = Job(sqlite.dsn, "", "", sql, "", {{delay, run % 2 == 0 ? SIGTERM : SIGINT, false, {}}});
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

// The bytes |process| has written to files so far.
uint64_t BytesWrittenBy(int process) {
  const std::string io = testing_support::ReadFile("/proc/" + std::to_string(process) + "/io");
  const size_t at = io.find("wchar: ");
  return at == std::string::npos ? 0 : std::strtoull(io.c_str() + at + 7, nullptr, 10);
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
  // The helper is stopped once it writes; the request comes once the job
  // waits for it, its ring full.
  int stalled = 0;
  Clock::time_point stalled_at;
  const auto job_waits_for_stalled_helper = [&] {
    if (stalled == 0) {
      const std::vector<int> helpers = testing_support::WritersOf(ODBC2VOK_PROGRAM, dir_.File("job.ini"));
      if (helpers.empty() || BytesWrittenBy(helpers.front()) == 0 || ::kill(helpers.front(), SIGSTOP) != 0) {
        return false;
      }
      stalled = helpers.front();
      stalled_at = Clock::now();
    }
    // Where the kernel does not say where the job waits, its ring is surely
    // full a second after the helper stopped.
    if (!testing_support::KernelNamesWaits()) return Clock::now() - stalled_at > std::chrono::seconds(1);
    return testing_support::WaitingIn(JobProcess()).find("poll") != std::string::npos;
  };
  options.deliveries = {{{}, SIGTERM, false, job_waits_for_stalled_helper}};
  RunResult result = testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options);
  EXPECT_NE(stalled, 0) << "no helper seen";
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_LT(AfterStop(result), 2.0 + kSlack);
  EXPECT_EQ(Key("Error"), "The job was stopped by SIGTERM");
  // The helper is the job's child: it ends with it.
  testing_support::WaitUntil(
      [&] { return testing_support::ProcessesOn(ODBC2VOK_PROGRAM, dir_.File("job.ini")).empty(); },
      std::chrono::seconds(1));
  ExpectNothingLeft(dir_);
  EXPECT_EQ(Job(sqlite.dsn, "", "", "select 1 as one", "").status, 0) << Key("Error");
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
    // Rows as the server makes them: a set-returning function in the select
    // list streams, one in the from clause is made whole first.
    if (source.kind == "postgresql") {
      sql = "select i, 'name ' || i as name from (select generate_series(1, 20000000) as i) s";
    }
    // A recursive query stops at MariaDB's own bound on its iterations: the
    // sequence engine's table has the rows.
    if (source.kind == "mariadb") sql = "select seq as i, concat('name ', seq) as name from seq_1_to_1000000";
    dir_.Write("job.ini", "[setup]\ndsn=" + source.dsn + "\nuser=" + source.user + "\npass=" + source.password +
                              "\nVokFile=out.vok\nSQL=" + sql + "\n");
    // The helper's descriptors, looked at once it writes: it closes what it
    // does not keep first. Then the job is stopped: done looking.
    std::vector<std::string> held;
    const auto helper_settled = [&] {
      const std::vector<int> helpers = testing_support::WritersOf(ODBC2VOK_PROGRAM, dir_.File("job.ini"));
      if (helpers.empty() || BytesWrittenBy(helpers.front()) == 0) return false;
      std::error_code error;
      const std::string fds = "/proc/" + std::to_string(helpers.front()) + "/fd";
      for (std::filesystem::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
        std::string target = std::filesystem::read_symlink(it->path(), error).string();
        if (target.rfind("socket:", 0) == 0) target = "socket";
        held.push_back(it->path().filename().string() + " " + target);
      }
      return !held.empty();
    };
    Job(source.dsn, source.user, source.password, sql, "", {{{}, SIGTERM, false, helper_settled}});
    // None of these drivers runs a thread of its own, which would keep the
    // job from starting a helper.
    ASSERT_FALSE(held.empty()) << "no helper seen";
    EXPECT_THAT(held, ::testing::UnorderedElementsAre("0 /dev/null", "1 /dev/null", ::testing::StartsWith("2 pipe:"),
                                                      ::testing::EndsWith(" socket"), ::testing::EndsWith("/out.vok")))
        << ::testing::PrintToString(held);
  }
}

}  // namespace
