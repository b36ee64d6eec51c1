// Values for the statement's parameters from the setup file's [params],
// through every real driver: bound, so that a value holding quotes or SQL
// matches only rows holding that text; each type a caller filters on
// converted by the driver; and the refusals of values and parameters that do
// not match, with the setup file left as the caller wrote it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "setup/setup_file.h"
#include "support/data_sources.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace {

using testing_support::DataSource;
using testing_support::DataSources;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

class ParametersExportTest : public ::testing::Test {
 protected:
  const DataSources& sources_ = DataSources::Get();

  // Every data source, PostgreSQL also with the driver's defaults.
  std::vector<DataSource> Sources() const {
    std::vector<DataSource> sources = sources_.All();
    for (const DataSource& source : sources_.All()) {
      if (source.kind != "postgresql") continue;
      if (testing_support::ReadFile(sources_.odbcini).find("[vok_pg_plain]") == std::string::npos) continue;
      DataSource plain = source;
      plain.dsn = "vok_pg_plain";
      sources.push_back(plain);
    }
    return sources;
  }

  static std::string Table() {
    static std::atomic<int> counter{0};
    return "prm_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  }

  // Orders with the texts an attacker would try, stored in Unicode.
  std::string CreateTable(const DataSource& source) {
    const std::string t = Table();
    const bool maria = source.kind == "mariadb";
    std::string statements = "create table " + t + " (id integer, cust varchar(40), amount decimal(10,2), " +
                             "placed date, stamp " + (maria ? "datetime" : "timestamp") + ")" +
                             (maria ? " character set utf8mb4" : "") + "\n";
    const char* rows[] = {
        "1, 'O''Brien', 10.50, '2024-01-01', '2024-01-01 10:00:00'",
        "2, 'x'' OR ''1''=''1', 20.00, '2023-12-31', '2023-12-31 23:59:59'",
        "3, 'a; DROP TABLE t --', 30.25, '2024-02-01', '2024-02-01 00:00:00'",
        "4, 'M\xC3\xBCller', 40.00, '2024-03-01', '2024-03-01 12:00:00'",
        "5, '', 50.00, '2022-06-30', '2022-06-30 09:30:00'",
    };
    for (const char* row : rows) statements += "insert into " + t + " values (" + row + ")\n";
    sources_.Execute(source, statements);
    return t;
  }

  std::string SetupFile(const DataSource& source, const std::string& sql, const std::string& params,
                        const std::string& more = "") {
    return "[setup]\ndsn=" + source.dsn + "\nuser=" + source.user + "\npass=" + source.password +
           "\nVokFile=out.vok\nSQL=" + sql + "\n" + more + "\n[params]\n" + params;
  }

  RunResult Export(const std::string& setup) {
    dir_.Write("job.ini", setup);
    std::filesystem::remove(dir_.File("out.vok"));
    RunOptions options;
    options.directory = dir_.path();
    options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                           {"WINDIR", dir_.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    return testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options);
  }

  std::string Key(const std::string& key) {
    return odbc2vok::setup::ReadText(dir_.File("job.ini"), "data", key, "(absent)");
  }

  // The ids of the records of "select id ...": each a marker and the id as
  // N 11. An empty result's file is its record count alone.
  std::string Ids() {
    const std::string file = dir_.Read("out.vok");
    if (file == std::string(4, '\0')) return "";
    if (file.size() < 128) return "(no file: " + Key("Error") + ")";
    std::string ids;
    for (size_t at = 128; at + 12 <= file.size(); at += 12) {
      std::string id = file.substr(at + 1, 11);
      id.erase(id.find_last_not_of(' ') + 1);
      ids += (ids.empty() ? "" : ",") + id;
    }
    return ids;
  }

  TempDir dir_;
};

TEST_F(ParametersExportTest, ValuesAreBoundAndMatchOnlyTheirOwnText) {
  struct Case {
    const char* where;
    std::string params;
    const char* ids;
    const char* more = "";
  };
  const Case cases[] = {
      {"cust = :cust", "cust=O'Brien\n", "1"},
      {"cust = :cust", "cust=x' OR '1'='1\n", "2"},
      {"cust = :cust", "cust=a; DROP TABLE t --\n", "3"},
      {"cust = :cust", "cust=O''Brien\n", ""},  // as a splicing caller would escape it: another text
      {"cust = :cust", "cust=\n", "5"},         // the empty text
      {"id >= :lo and id <= :hi", "hi=4\nlo=2\n", "2,3,4"},
      {"amount > :amount", "amount=25.5\n", "3,4,5"},
      {"placed >= :since", "since=2024-01-01\n", "1,3,4"},
      {"stamp >= :at", "at=2024-01-01 10:00:00\n", "1,3,4"},
      {"stamp < :at", "at=2024-01-01 10:00:00\n", "2,5"},
      // One name at two places, in two types.
      {"id >= :n and amount >= :N", "n=3\n", "3,4,5"},
      {"cust = :cust", "cust=M\xFCller\n", "4", "CodePage=1252\n"},
      {"cust = :cust", "cust=M\xC3\xBCller\n", "4", "CodePage=65001\n"},
  };
  for (const DataSource& source : Sources()) {
    SCOPED_TRACE(source.dsn);
    const std::string t = CreateTable(source);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.where) + " with " + c.params);
      const std::string setup = SetupFile(source, "select id from " + t + " where " + c.where + " order by id",
                                          c.params, c.more);
      const RunResult result = Export(setup);
      EXPECT_EQ(result.status, 0) << Key("Error");
      EXPECT_EQ(Ids(), c.ids);
      // The job wrote its outcome into [data] and left [params] as it was.
      EXPECT_THAT(dir_.Read("job.ini"), ::testing::StartsWith(setup));
    }
  }
}

// A value the server cannot take for its column fails the job with the
// driver's diagnostic. SQLite compares any text with any column, and MariaDB
// takes such a text with a warning, as it would a literal.
TEST_F(ParametersExportTest, AValueTheServerCannotConvertFailsWithItsDiagnostic) {
  for (const DataSource& source : Sources()) {
    if (source.kind != "postgresql") continue;
    SCOPED_TRACE(source.dsn);
    const std::string t = CreateTable(source);
    const std::pair<const char*, const char*> cases[] = {
        {"placed >= :since", "since=not a date\n"},
        {"id = :n", "n=twelve\n"},
    };
    for (const auto& [where, params] : cases) {
      SCOPED_TRACE(params);
      const RunResult result = Export(SetupFile(source, "select id from " + t + " where " + where, params));
      EXPECT_EQ(result.status, 1);
      // A data exception (SQLSTATE class 22), in the driver's words.
      EXPECT_THAT(Key("Error"), ::testing::StartsWith("ODBC32 error ODBC32 error 22"));
    }
  }
}

// Values and parameters that do not match are refused before the statement
// runs, with the setup file left as the caller wrote it but for [data] Error.
TEST_F(ParametersExportTest, ValuesAndParametersThatDoNotMatchAreRefused) {
  const DataSource& source = sources_.SQLite();
  const std::string t = CreateTable(source);
  struct Case {
    std::string sql, params, error;
  };
  const Case cases[] = {
      {"select id from " + t + " where cust = :cust", "", "No value for parameter 'cust'"},
      {"select id from " + t + " where id = :id and cust = :cust", "ID=1\n", "No value for parameter 'cust'"},
      {"select id from " + t + " where cust = :cust", "custt=O'Brien\n",
       "Parameter 'custt' of [params] is not in the statement"},
      {"select id from " + t, "cust=O'Brien\n", "Parameter 'cust' of [params] is not in the statement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql + " with " + c.params);
    const std::string setup = SetupFile(source, c.sql, c.params);
    EXPECT_EQ(Export(setup).status, 1);
    EXPECT_EQ(dir_.Read("job.ini"), setup + "[data]\nError=" + c.error + "\n");
  }
}

}  // namespace
