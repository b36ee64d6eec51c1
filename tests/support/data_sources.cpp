/*
 * Sets up the ODBC data sources for a test process and runs SQL against them. The first call of
 * Get writes a configuration directory, points this process's environment at it and lists the
 * sources; later calls return the same object. Execute passes the same two paths to isql, so both
 * see the same sources. The directory is removed when the process exits.
 */
#include "support/data_sources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/env.h"
#include "support/temp_dir.h"

namespace testing_support {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and an empty one look the same to the callers.
  return value ? value : "";
}

}  // namespace

const DataSources& DataSources::Get() {
  static const DataSources sources = [] {
    DataSources s;
    // The process id keeps test processes that run at the same time out of each other's files.
    std::string dir = (std::filesystem::temp_directory_path() /
                       ("odbc2vok-e2e-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string drivers = Env("ODBC2VOK_TEST_ODBCSYSINI");
    std::string inst = drivers.empty()
                           ? "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                           : ReadFile(drivers + "/odbcinst.ini");
    std::string ini = Env("ODBC2VOK_TEST_ODBCINI").empty() ? "" : ReadFile(Env("ODBC2VOK_TEST_ODBCINI"));
    // The leading line break starts a new line even if the text read before it does not end with
    // one.
    ini += "\n[vok_sqlite]\nDriver=SQLite3\nDatabase=" + dir + "/test.db\nStepAPI=1\n";
    WriteFile(dir + "/odbcinst.ini", inst);
    WriteFile(dir + "/odbc.ini", ini);
    s.odbcsysini = dir;
    s.odbcini = dir + "/odbc.ini";
    setenv("ODBCSYSINI", s.odbcsysini.c_str(), 1);
    setenv("ODBCINI", s.odbcini.c_str(), 1);
    // This must stay the first entry, because SQLite() returns the front of the list.
    s.sources_.push_back({"sqlite", "vok_sqlite", "", ""});
    if (!Env("ODBC2VOK_TEST_PG_DSN").empty()) {
      s.sources_.push_back({"postgresql", Env("ODBC2VOK_TEST_PG_DSN"), Env("ODBC2VOK_TEST_PG_USER"),
                            Env("ODBC2VOK_TEST_PG_PASS")});
    }
    if (!Env("ODBC2VOK_TEST_MARIA_DSN").empty()) {
      s.sources_.push_back({"mariadb", Env("ODBC2VOK_TEST_MARIA_DSN"), Env("ODBC2VOK_TEST_MARIA_USER"),
                            Env("ODBC2VOK_TEST_MARIA_PASS")});
    }
    return s;
  }();
  // Removes this process's configuration and database at exit.
  static const struct Cleanup {
    std::string dir;
    ~Cleanup() {
      // The error code overload keeps a failed removal from throwing out of a destructor at exit.
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } cleanup{sources.odbcsysini};
  return sources;
}

void DataSources::Execute(const DataSource& source, const std::string& statements) const {
  RunOptions options;
  options.input = statements;
  options.environment = {{"ODBCSYSINI", odbcsysini}, {"ODBCINI", odbcini}};
  std::vector<std::string> arguments = {"-b", "-v", source.dsn};
  // isql takes the user and password by position after the source name, so they are passed
  // together or not at all.
  if (!source.user.empty()) arguments.insert(arguments.end(), {source.user, source.password});
  RunResult result = Run("/usr/bin/isql", arguments, options);
  // ASSERT returns from this function only, so a caller goes on after a failure. The output is
  // searched too, so that an error isql reports counts even with exit status 0.
  ASSERT_EQ(result.status, 0) << source.kind << ": " << result.out << result.err << "\n" << statements;
  ASSERT_EQ((result.out + result.err).find("ERROR"), std::string::npos)
      << source.kind << ": " << result.out << result.err << "\n" << statements;
}

}  // namespace testing_support
