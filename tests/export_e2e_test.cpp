// Exports through real drivers, run as a calling program runs them: the
// setup file written, the program started, then its status, the [data] keys
// and every byte of the Vok ISAM file read back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "setup/setup_file.h"
#include "support/data_sources.h"
#include "support/hex.h"
#include "support/env.h"
#include "support/temp_dir.h"
#include "vokcat/vok_reader.h"

namespace {

using testing_support::DataSource;
using testing_support::DataSources;
using testing_support::Hex;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

constexpr const char* kLayoutKeys[] = {"formfieldcount", "form", "types", "fields", "cformfieldcount",
                                       "cform", "cfields", "xformfieldcount", "xform", "xfields"};

class ExportTest : public ::testing::Test {
 protected:
  const DataSources& sources_ = DataSources::Get();

  // A table name no other test process uses.
  static std::string Table(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  }

  RunResult Export(const DataSource& source, const std::string& sql, const std::string& vok_file = "out.vok",
                   const std::string& extra_setup = "") {
    std::string setup = "[setup]\ndsn=" + source.dsn + "\nuser=" + source.user + "\npass=" + source.password +
                        "\nVokFile=" + vok_file + "\nSQL=" + sql + "\n" + extra_setup;
    if (!dir_.Read("job.ini").empty() && extra_setup == "keep") {
      // A second run on the same setup file: keys of the first stay unless rewritten.
      setup = dir_.Read("job.ini");
    } else {
      dir_.Write("job.ini", setup);
    }
    RunOptions options;
    options.directory = dir_.path();
    options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                           {"WINDIR", dir_.path()},
                           // unixODBC and its drivers keep allocations to the end of the
                           // process; leak checks of our own code run against the fake.
                           {"ASAN_OPTIONS", "detect_leaks=0"}};
    options.one_processor = one_processor_;
    options.environment.insert(environment_.begin(), environment_.end());
    return testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options);
  }

  std::string Key(const std::string& key) {
    return odbc2vok::setup::ReadText(dir_.File("job.ini"), "data", key, "(absent)");
  }
  std::map<std::string, std::string> Keys() {
    std::map<std::string, std::string> keys;
    for (const char* key : kLayoutKeys) keys[key] = Key(key);
    return keys;
  }
  std::string Output(const std::string& name = "out.vok") { return dir_.Read(name); }

  TempDir dir_;
  bool one_processor_ = false;  // the job runs on one processor: no helper process writes
  std::map<std::string, std::string> environment_;  // more for the job
};

// The worked example as a real table: text, two numbers, a packed decimal, a
// date, a skipped binary column and a character column; NULLs in every class.
TEST_F(ExportTest, TheWorkedExampleGivesTheSameBytesAndKeysOnEveryDriver) {
  std::string header(128, '\0');
  header[0] = 2, header[4] = 1, header[8] = 4, header[9] = 56, header[11] = static_cast<char>(128);
  const std::string expected_file =
      header + " Alpha     1          2          " + std::string("\x00\x00\x00\x00\x01\x50\x00\x0F", 8) +
      " 39645X1        " + " " + std::string(10, ' ') + "-5         " + std::string(11, ' ') +
      std::string("\x00\x00\x00\x00\x19\x98\x99\x9D", 8) + "    -1Y         ";
  const std::map<std::string, std::string> expected_keys = {
      {"formfieldcount", "6"},
      {"form", "form C 10,2*N 11,PD 8.5,C 6,C 10"},
      {"types", "TEXT,INTEGER,INTEGER,FLOAT,DAYS,TEXT"},
      {"fields", "NAME,QTY,QTY2,PRICE,BORN,FLAG,CODE"},
      {"cformfieldcount", "3"},
      {"cform", "form C 10,POS 41,C 6,C 10"},
      {"cfields", "NAME,BORN,CODE"},
      {"xformfieldcount", "3"},
      {"xform", "form POS 11,2*N 11,PD 8.5"},
      {"xfields", "QTY,QTY2,PRICE"},
  };
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    std::string t = Table("worked");
    std::string q = source.kind == "mariadb" ? "`" : "\"";
    auto col = [&](const char* name) { return q + name + q; };
    std::string binary = source.kind == "postgresql" ? "bytea" : "blob";
    std::string flag = source.kind == "postgresql" ? "'\\x01'::bytea" : "x'01'";
    std::string dbl = source.kind == "postgresql" ? "double precision" : "double";
    sources_.Execute(source, "create table " + t + " (" + col("NAME") + " varchar(10), " + col("QTY") + " integer, " +
                                 col("QTY2") + " integer, " + col("PRICE") + " " + dbl + ", " + col("BORN") +
                                 " date, " + col("FLAG") + " " + binary + ", " + col("CODE") + " char(10))\n"
                                 "insert into " + t + " values ('Alpha', 1, 2, 1.5, '2008-07-17', " + flag + ", 'X1')\n"
                                 "insert into " + t + " values (NULL, -5, NULL, -19.99, NULL, NULL, 'Y')\n");
    RunResult result = Export(source, "select * from " + t + " order by " + col("QTY") + " desc");
    ASSERT_EQ(result.status, 0) << Key("Error");
    EXPECT_EQ(Hex(Output()), Hex(expected_file));
    EXPECT_EQ(Keys(), expected_keys);
    EXPECT_EQ(Key("Error"), "(absent)");
  }
}

TEST_F(ExportTest, AnEmptyResultGivesAFourByteFileAndEmptyKeys) {
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    std::string t = Table("empty");
    sources_.Execute(source, "create table " + t + " (a integer, b varchar(5))\n");
    ASSERT_EQ(Export(source, "select * from " + t).status, 0) << Key("Error");
    EXPECT_EQ(Output(), std::string(4, '\0'));
    EXPECT_EQ(Key("formfieldcount"), "0");
    EXPECT_EQ(Key("form"), "form");
    EXPECT_EQ(Key("fields"), "");
    EXPECT_EQ(Key("xform"), "form");
  }
}

TEST_F(ExportTest, AThousandRowsOfTwentyBytes) {
  const DataSource& sqlite = sources_.SQLite();
  std::string t = Table("thousand");
  sources_.Execute(sqlite, "create table " + t + " (n integer, s varchar(9))\n"
                           "insert into " + t + " with recursive r(i) as (select 1 union all select i + 1 from r "
                           "where i < 1000) select i, 'row' || i from r\n");
  ASSERT_EQ(Export(sqlite, "select * from " + t).status, 0) << Key("Error");
  std::string file = Output();
  EXPECT_EQ(file.size(), 21128u);
  EXPECT_EQ(Hex(file.substr(0, 4)), "E8 03 00 00 ");
  auto vok = odbc2vok::vokcat::CheckFile(file);
  auto fields = odbc2vok::vokcat::ParseForm(Key("form"));
  EXPECT_EQ(odbc2vok::vokcat::DecodeField(fields[1], vok.Record(999)), "row1000");
}

TEST_F(ExportTest, ColumnsAfterTheRecordCutOffAreLeftOut) {
  const DataSource& sqlite = sources_.SQLite();
  std::string t = Table("wide");
  std::string columns, values;
  for (int i = 1; i <= 300; ++i) {
    columns += i > 1 ? ", c" : "c";
    columns += std::to_string(i) + " integer";
    values += i > 1 ? ", " : "";
    values += std::to_string(i);
  }
  sources_.Execute(sqlite, "create table " + t + " (" + columns + ")\ninsert into " + t + " values (" + values + ")\n");
  ASSERT_EQ(Export(sqlite, "select * from " + t).status, 0) << Key("Error");
  EXPECT_EQ(Key("formfieldcount"), "273");
  EXPECT_EQ(Key("form"), "form 273*N 11");
  EXPECT_EQ(Key("fields").substr(Key("fields").rfind(',') + 1), "c273");
  std::string file = Output();
  EXPECT_EQ(static_cast<unsigned char>(file[9]) | static_cast<unsigned char>(file[10]) << 8, 3003);
  EXPECT_EQ(file.size(), 128u + 1 + 3003);
}

TEST_F(ExportTest, SkippedColumnsTakeNoRoomButKeepTheirNames) {
  const DataSource& sqlite = sources_.SQLite();
  std::string t = Table("skipped");
  sources_.Execute(sqlite, "create table " + t + " (b1 blob, n integer, b2 blob)\n"
                           "insert into " + t + " values (x'00', 7, x'01')\n");
  ASSERT_EQ(Export(sqlite, "select * from " + t).status, 0) << Key("Error");
  EXPECT_EQ(Key("fields"), "b1,n,b2");
  EXPECT_EQ(Key("form"), "form N 11");
  EXPECT_EQ(Output().substr(128), " 7          ");

  ASSERT_EQ(Export(sqlite, "select b1, b2 from " + t + " union all select b2, b1 from " + t).status, 0);
  EXPECT_EQ(Key("formfieldcount"), "0");
  EXPECT_EQ(Key("fields"), "b1,b2");
  EXPECT_EQ(Output().size(), 130u);
  EXPECT_EQ(Output().substr(128), "  ");
}

TEST_F(ExportTest, AValueThePackedFieldCannotHoldFailsTheJobAndKeepsWhatCameBefore) {
  const DataSource& sqlite = sources_.SQLite();
  std::string t = Table("overflow");
  sources_.Execute(sqlite, "create table " + t + " (n integer, p double)\n"
                           "insert into " + t + " with recursive r(i) as (select 1 union all select i + 1 from r "
                           "where i < 10) select i, case when i = 5 then 123456789012.5 else i end from r\n");
  ASSERT_EQ(Export(sqlite, "select * from " + t + " order by n").status, 1);  // first run: rows 1-4 kept
  EXPECT_EQ(Key("Error"),
            "Value 123456789012.5 of column p does not fit a packed decimal field (PD 8.5 holds at most 10 integer digits)");
  std::string file = Output();
  EXPECT_EQ(file.size(), 128u + 4 * (1 + 19));
  EXPECT_EQ(Hex(file.substr(0, 4)), "00 00 00 00 ");
  EXPECT_EQ(Key("form"), "(absent)");

  // After a successful run, a failing one leaves the earlier keys in place.
  ASSERT_EQ(Export(sqlite, "select * from " + t + " where n <> 5").status, 0);
  auto keys = Keys();
  std::string setup = dir_.Read("job.ini");
  dir_.Write("job.ini", setup.replace(setup.find("where n <> 5"), 12, "where 1 = 1"));
  EXPECT_EQ(Export(sqlite, "", "out.vok", "keep").status, 1);
  EXPECT_EQ(Keys(), keys);
}

// Values a field cannot hold as they are: 64-bit integers where the job asks
// for them, dates at and past the ends of the day numbers, times, decimals
// wider than their text field. Nothing is cut or dropped without a word.
TEST_F(ExportTest, NoValueIsLostWithoutAWord) {
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    const std::string t = Table("values");
    const bool pg = source.kind == "postgresql", maria = source.kind == "mariadb";
    // The decimal column: unconstrained on PostgreSQL; on SQLite, whose
    // declared precision holds nothing back, narrower than its values; on
    // MariaDB as wide as it goes.
    const std::string decimal = pg ? "numeric" : maria ? "decimal(65,30)" : "decimal(10,2)";
    const std::string wide = pg      ? "123456789012345678901234567890.123456789"
                             : maria ? "12345678901234567890123456789012345.123456789012345678901234567890"
                                     : "123456789012.5";
    sources_.Execute(source,
                     "create table " + t + " (id integer, b bigint, d date, ts " + (maria ? "datetime" : "timestamp") +
                         ", t time, n " + decimal + ")\n"
                         "insert into " + t + " values (1, 9223372036854775807, '4637-11-26', '4637-11-26 23:59:59', "
                         "'12:34:56', 12345.678)\n"
                         "insert into " + t + " values (2, -9223372036854775808, '1626-03-18', '1626-03-18 00:00:00', "
                         "NULL, NULL)\n"
                         "insert into " + t + " values (3, NULL, NULL, NULL, NULL, NULL)\n"
                         "insert into " + t + " values (4, 0, '9999-12-31', '9999-12-31 10:00:00', NULL, NULL)\n"
                         "insert into " + t + " values (5, 0, '1626-03-17', NULL, NULL, NULL)\n"
                         "insert into " + t + " values (6, 0, NULL, NULL, NULL, " + wide + ")\n");
    const std::string all = "select id, b, d, ts, t, n from " + t;

    // The ends of the day numbers, the extremes of BIGINT and NULLs.
    ASSERT_EQ(Export(source, all + " where id <= 3 order by id", "out.vok", "LongNumbers=1\n").status, 0)
        << Key("Error");
    const std::string form = Key("form");
    ASSERT_THAT(form, ::testing::StartsWith("form N 11,N 20,2*C 6,C "));
    const size_t width = std::stoul(form.substr(form.rfind(' ') + 1));
    EXPECT_EQ(Key("types"), "INTEGER,INTEGER,DAYS,DAYS,TEXT");
    EXPECT_EQ(Key("xform"), "form N 11,N 20");
    EXPECT_EQ(Key("omitted"), "t");
    auto pad = [](std::string text, size_t n) { return text.append(n - text.size(), ' '); };
    // SQLite keeps the decimal as the number it parsed; the others as written.
    const std::string first_n = maria ? "12345.678" + std::string(27, '0') : "12345.678";
    EXPECT_EQ(Output().substr(128),
              " " + pad("1", 11) + pad("9223372036854775807", 20) + "999999999999" + pad(first_n, width) +
              " " + pad("2", 11) + pad("-9223372036854775808", 20) + "-99999-99999" + pad("", width) +
              " " + pad("3", 11) + pad("", 20) + "    -1    -1" + pad("", width));
    // vokcat reads the 20-character numbers back.
    RunResult shown = testing_support::Run(VOKCAT_PROGRAM, {"--setup", dir_.File("job.ini"), "--csv", dir_.File("out.vok")});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_THAT(shown.out, ::testing::HasSubstr("\n1,9223372036854775807,4637-11-26,4637-11-26,"));
    EXPECT_THAT(shown.out, ::testing::HasSubstr("\n2,-9223372036854775808,1626-03-18,1626-03-18,\n3,,,,\n"));

    // Without LongNumbers the BIGINT column stays out, and says so.
    ASSERT_EQ(Export(source, all + " where id <= 3 order by id").status, 0) << Key("Error");
    EXPECT_EQ(Key("form"), "form N 11,2*C 6,C " + std::to_string(width));
    EXPECT_EQ(Key("omitted"), "b,t");

    // Past either end, and a decimal that its field would cut: the job fails
    // naming value, column and row, and writes no layout.
    struct Failure {
      std::string sql, error;
    };
    std::vector<Failure> failures = {
        {"select d from " + t + " where id = 4",
         "Date 9999-12-31 of column d (row 1) is outside the day numbers a DAYS field holds (-99999 to 999999)"},
        {"select d from " + t + " where id = 5",
         "Date 1626-03-17 of column d (row 1) is outside the day numbers a DAYS field holds (-99999 to 999999)"},
        {"select id, ts from " + t + " where id in (3, 4) order by id",
         "Date 9999-12-31 10:00:00 of column ts (row 2) is outside the day numbers a DAYS field holds (-99999 to "
         "999999)"},
    };
    // (SQLite's driver reports decimal columns as VARCHAR: text, cut as text is.)
    if (pg) {
      failures.push_back({"select n from " + t + " where id = 6", "Number " + wide +
                                                                      " of column n (row 1) does not fit its text field of " +
                                                                      std::to_string(width) + " characters"});
    }
    for (const Failure& f : failures) {
      std::filesystem::remove(dir_.File("job.ini"));
      EXPECT_EQ(Export(source, f.sql).status, 1) << f.sql;
      EXPECT_EQ(Key("Error"), f.error);
      EXPECT_EQ(Key("form"), "(absent)");
    }
    if (maria) {
      // A decimal as wide as MariaDB's fits its field whole.
      ASSERT_EQ(Export(source, "select n from " + t + " where id = 6").status, 0) << Key("Error");
      EXPECT_EQ(Output().substr(129, wide.size()), wide);
    }

    // COUNT(*) is a BIGINT on PostgreSQL and MariaDB (SQLite's driver
    // reports it as text).
    if (source.kind == "sqlite") continue;
    const std::string count = "select count(*) as c, 'x' as k from " + t;
    ASSERT_EQ(Export(source, count).status, 0) << Key("Error");
    EXPECT_EQ(Key("omitted"), "c");
    ASSERT_EQ(Export(source, count, "out.vok", "LongNumbers=1\n").status, 0) << Key("Error");
    EXPECT_EQ(Key("omitted"), "");
    EXPECT_EQ(Key("xfields"), "c");
    EXPECT_THAT(Output().substr(128), ::testing::StartsWith(" 6                   x"));
  }
}

// On a PostgreSQL data source with psqlodbc's defaults, which would read
// the whole result at the execute, the job has the driver stream it: the
// rows before a row that fails reach the file (with the record count 0 of a
// failed job), where without streaming the execute itself fails.
TEST_F(ExportTest, APostgresqlResultIsStreamedOnADataSourceWithDefaults) {
  const DataSource* pg = nullptr;
  for (const DataSource& s : sources_.All()) {
    if (s.kind == "postgresql") pg = &s;
  }
  if (pg == nullptr || testing_support::ReadFile(sources_.odbcini).find("[vok_pg_plain]") == std::string::npos) {
    GTEST_SKIP() << "no PostgreSQL data source with the driver's defaults";
  }
  DataSource plain = *pg;
  plain.dsn = "vok_pg_plain";
  const std::string sql = "select i, 10 / (5000 - i) as q from generate_series(1, 10000) as i";
  ASSERT_EQ(Export(plain, sql).status, 1);
  EXPECT_THAT(Key("Error"), ::testing::HasSubstr("division by zero"));
  std::string file = Output();
  EXPECT_EQ(Hex(file.substr(0, 4)), "00 00 00 00 ");
  EXPECT_GT(file.size(), 128u + 1000 * 23) << "the rows fetched before the failing one";

  std::filesystem::remove(dir_.File("out.vok"));
  ASSERT_EQ(Export(plain, sql, "out.vok", "StreamResults=0\n").status, 1);
  EXPECT_THAT(Key("Error"), ::testing::HasSubstr("division by zero"));
  EXPECT_EQ(Output().size(), 0u) << "read whole at the execute, the result fails before any row";
}

// Numbers and dates as the databases hold them: unsigned integers and
// integers wider than their declared type exact in their fields or refused, a
// timestamp's day that of its date at any time of day, a date outside the
// calendar refused, every value cut to its field named in [data] cut, packed
// decimals rounded where the job asks, memo fields as wide as it asks.
TEST_F(ExportTest, EveryNumberAndDateExactOrRefused) {
  auto pad = [](std::string text, size_t n) { return text.append(n - text.size(), ' '); };
  const std::string fifty(50, 'v');
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    const std::string t = Table("exact");
    const bool pg = source.kind == "postgresql", maria = source.kind == "mariadb";
    struct Success {
      std::string sql, setup, form, records, cut;
    };
    struct Failure {
      std::string sql, error;
    };
    std::vector<Success> successes;
    std::vector<Failure> failures;
    const std::string all = " from " + t + " where id <= 2 order by id";
    if (source.kind == "sqlite") {
      // SQLite keeps 64-bit integers whatever the declaration, and decimals
      // as text of their declared precision.
      sources_.Execute(source, "create table " + t + " (id integer, i integer, s smallint, ts datetime, v varchar(20), "
                               "tx text, dc decimal(5,2), dw decimal(10,2), f double)\n"
                               "insert into " + t + " values (1, 5000000000, 70000, '1850-06-15 12:00:00', '" + fifty +
                               "', '" + std::string(30, 't') + "', 123.45, NULL, 19.99)\n"
                               "insert into " + t + " values (2, -5000000000, -70000, '1899-12-29 18:00:00', 'short', "
                               "'short', -999.99, NULL, 4.35)\n"
                               "insert into " + t + " values (3, 123456789012, 1000000, NULL, NULL, NULL, NULL, "
                               "12345678901.5, NULL)\n");
      successes.push_back({"select i, s, ts, v, tx, dc" + all, "", "form N 11,N 6,C 6,C 20,C 10,C 7",
                           " " + pad("5000000000", 11) + "70000 -18096" + fifty.substr(0, 20) + std::string(10, 't') +
                               "123.45 " + " -5000000000-70000    -2" + pad("short", 20) + pad("short", 10) + "-999.99",
                           "v:1,tx:1"});
      successes.push_back({"select tx from " + t + " where id = 1", "MemoWidth=40\n", "form C 40",
                           " " + pad(std::string(30, 't'), 40), ""});
      failures = {
          {"select i from " + t + " where id = 3",
           "Number 123456789012 of column i (row 1) does not fit its field of 11 characters"},
          {"select s from " + t + " where id = 3",
           "Number 1000000 of column s (row 1) does not fit its field of 6 characters"},
          {"select dw from " + t + " where id = 3",
           "Number 12345678901.5 of column dw (row 1) does not fit its text field of 12 characters"},
      };
    } else if (maria) {
      // Its default mode takes a month or a day of 0 into a date.
      sources_.Execute(source, "create table " + t + " (id integer, u int unsigned, su smallint unsigned, "
                               "bu bigint unsigned, ts datetime(6), d date, dt datetime, v text, f double)\n"
                               "set sql_mode = ''\n"
                               "insert into " + t + " values (1, 4294967295, 65535, 18446744073709551615, "
                               "'1850-06-15 12:00:00', '2024-00-00', '2024-03-00 10:00:00', '" + fifty + "', 19.99)\n"
                               "insert into " + t + " values (2, 2147483648, 0, 0, '1899-12-29 18:00:00', NULL, NULL, "
                               "'short', 4.35)\n");
      successes.push_back({"select u, su, bu, ts, v" + all, "LongNumbers=1\n", "form N 11,N 6,N 20,C 6,C 10",
                           " " + pad("4294967295", 11) + "65535 " + "18446744073709551615" + "-18096" +
                               fifty.substr(0, 10) + " " + pad("2147483648", 11) + "0     " + pad("0", 20) +
                               "    -2" + pad("short", 10),
                           "v:1"});
      failures = {
          {"select id, d from " + t + " where id = 1",
           "Date 2024-00-00 of column d (row 1) is not a date of the calendar"},
          {"select dt from " + t + " where id = 1",
           "Date 2024-03-00 10:00:00 of column dt (row 1) is not a date of the calendar"},
      };
    } else {
      // psqlodbc reports oid as unsigned, and json as text of 255 characters.
      sources_.Execute(source, "create table " + t + " (id integer, o oid, ts timestamp, j json, m money, "
                               "f double precision)\n"
                               "insert into " + t + " values (1, 4294967295, '1850-06-15 12:00', "
                               "to_json(repeat('j', 401)), 1234.56, 19.99)\n"
                               "insert into " + t + " values (2, 2147483648, '1899-12-29 18:00', '\"short\"', 0, 0.7)\n");
      successes.push_back({"select o, ts, j" + all, "", "form N 11,C 6,C 255",
                           " " + pad("4294967295", 11) + "-18096" + "\"" + std::string(254, 'j') + " " +
                               pad("2147483648", 11) + "    -2" + pad("\"short\"", 255),
                           "j:1"});
    }
    for (const Success& c : successes) {
      SCOPED_TRACE(c.sql);
      std::filesystem::remove(dir_.File("job.ini"));
      ASSERT_EQ(Export(source, c.sql, "out.vok", c.setup).status, 0) << Key("Error");
      EXPECT_EQ(Key("form"), c.form);
      EXPECT_EQ(Output().substr(128), c.records);
      EXPECT_EQ(Key("cut"), c.cut);
      // vokcat names the columns whose values are not whole.
      RunResult shown = testing_support::Run(VOKCAT_PROGRAM, {"--setup", dir_.File("job.ini"), dir_.File("out.vok")});
      EXPECT_EQ(shown.status, 0) << shown.err;
      EXPECT_EQ(shown.out.find("(values cut to their field: " + c.cut + ")\n") != std::string::npos, !c.cut.empty())
          << shown.out;
    }
    for (const Failure& f : failures) {
      std::filesystem::remove(dir_.File("job.ini"));
      EXPECT_EQ(Export(source, f.sql).status, 1) << f.sql;
      EXPECT_EQ(Key("Error"), f.error);
      EXPECT_EQ(Key("form"), "(absent)");
    }

    // Packed decimals cut from the binary value, as the file format has
    // them, or rounded from the decimal the double stands for.
    const std::string floats = pg ? "select m, f from " + t + " where id = 1" : "select f" + all;
    const std::string cut_bytes = pg ? "20 00 00 00 12 34 55 99 9F 00 00 00 00 19 98 99 9F "
                                     : "20 00 00 00 00 19 98 99 9F 20 00 00 00 00 04 34 99 9F ";
    const std::string rounded_bytes = pg ? "20 00 00 00 12 34 56 00 0F 00 00 00 00 19 99 00 0F "
                                         : "20 00 00 00 00 19 99 00 0F 20 00 00 00 00 04 35 00 0F ";
    ASSERT_EQ(Export(source, floats).status, 0) << Key("Error");
    EXPECT_EQ(Hex(Output().substr(128)), cut_bytes);
    ASSERT_EQ(Export(source, floats, "out.vok", "RoundDecimals=1\n").status, 0) << Key("Error");
    EXPECT_EQ(Hex(Output().substr(128)), rounded_bytes);
  }
}

// 30 December 1899 has the day number of a NULL date: as a date or at any
// time of that day it fails the job naming it, on every driver, where the
// day after is day 0. And text that MariaDB hands over up to a zero byte,
// saying it was longer, counts as cut; a memo keeps the whole value.
TEST_F(ExportTest, TheDayOfNullIsRefusedAndTextCutAtAZeroByteIsCounted) {
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    const std::string t = Table("null_day");
    const bool maria = source.kind == "mariadb";
    sources_.Execute(source, "create table " + t + " (id integer, d date, ts " + (maria ? "datetime" : "timestamp") +
                                 ")\n"
                                 "insert into " + t + " values (1, '1899-12-31', '1899-12-31 00:00:00')\n"
                                 "insert into " + t + " values (2, '1899-12-30', '1899-12-30 12:00:00')\n"
                                 "insert into " + t + " values (3, NULL, '1899-12-30 00:00:00')\n");
    ASSERT_EQ(Export(source, "select d, ts from " + t + " where id = 1").status, 0) << Key("Error");
    EXPECT_EQ(Output().substr(128), "      0     0");
    const std::pair<std::string, std::string> failures[] = {
        {"select id, d from " + t + " where id <= 2 order by id",
         "Date 1899-12-30 of column d (row 2) cannot be told from NULL in a day number"},
        {"select ts from " + t + " where id = 2",
         "Date 1899-12-30 12:00:00 of column ts (row 1) cannot be told from NULL in a day number"},
        {"select d, ts from " + t + " where id = 3",
         "Date 1899-12-30 00:00:00 of column ts (row 1) cannot be told from NULL in a day number"},
    };
    for (const auto& [sql, error] : failures) {
      std::filesystem::remove(dir_.File("job.ini"));
      EXPECT_EQ(Export(source, sql).status, 1) << sql;
      EXPECT_EQ(Key("Error"), error);
      EXPECT_EQ(Key("form"), "(absent)");
    }
    if (!maria) continue;
    const std::string z = Table("zero_byte");
    sources_.Execute(source, "create table " + z + " (id integer, v varchar(10), tx text)\n"
                                 "insert into " + z + " values (1, 'abcd', 'abcd')\n"
                                 "insert into " + z + " values (2, concat('ab', char(0), 'cd'), "
                                 "concat('ab', char(0), 'cd'))\n");
    ASSERT_EQ(Export(source, "select v, tx from " + z + " order by id").status, 0) << Key("Error");
    EXPECT_EQ(Hex(Output().substr(128)), Hex(" abcd      abcd      " + std::string(" ab        ab\0cd     ", 21)));
    EXPECT_EQ(Key("cut"), "v:1");
  }
}

// An Access file on Linux: Debian's MDB Tools driver, registered only under
// its own name, describes a statement only once it has run, has no
// SQLFetchScroll and gives no column length; the job finds it all the same,
// and its records hold what mdb-export prints. A date the driver cannot
// convert (before 1900, or far ahead) arrives as day 0 of January 1900, no
// date at all: the job refuses it rather than write a NULL in its place.
TEST_F(ExportTest, AnAccessFileThroughTheMdbToolsDriver) {
  if (!std::filesystem::exists("/usr/bin/mdb-export") ||
      testing_support::ReadFile(sources_.odbcsysini + "/odbcinst.ini").find("[MDBTools]") == std::string::npos) {
    GTEST_SKIP() << "MDB Tools (odbc-mdbtools, mdbtools) is not installed and registered";
  }
  const std::string mdb = dir_.File("dates.mdb");
  std::filesystem::copy_file(std::string(ODBC2VOK_TEST_DATA) + "/DateTestDatabase.mdb", mdb);
  const std::string select = "select IDCol, DateTimeCol, DateCol, TimeCol, LongTextCol, ShortTextCol from DateTest";
  RunOptions options;
  options.directory = dir_.path();
  options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                         {"WINDIR", dir_.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  auto run = [&](const std::string& sql) {
    dir_.Write("job.ini", "[setup]\nDSNDatafile=" + mdb + "\nVokFile=out.vok\nSQL=" + sql + "\n");
    return testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options);
  };
  EXPECT_EQ(run(select).status, 1);
  EXPECT_EQ(Key("Error"), "Date 1900-01-00 00:00:00 of column DateTimeCol (row 2) is not a date of the calendar");

  RunResult job = run(select + " where IDCol = 1 or IDCol = 5 or IDCol = 6");
  ASSERT_EQ(job.status, 0) << Key("Error");
  // The memo column is reported as text of 64000 characters: too long for a field.
  EXPECT_EQ(Key("form"), "form N 11,3*C 6,C 510");
  EXPECT_EQ(Key("omitted"), "LongTextCol");

  RunResult exported = testing_support::Run(
      "/usr/bin/mdb-export", {"-Q", "-d", "|", "-R", "~", "-D", "%Y-%m-%d", "-T", "%Y-%m-%d", mdb, "DateTest"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // mdb-export's rows with dates, without the memo column.
  std::string expected;
  std::stringstream rows(exported.out);
  for (std::string row; std::getline(rows, row, '~');) {
    if (row.find("1900-01-00") != std::string::npos) continue;
    std::vector<std::string> values;
    std::stringstream fields(row);
    for (std::string value; std::getline(fields, value, '|');) values.push_back(value);
    ASSERT_EQ(values.size(), 6u) << row;
    values.erase(values.begin() + 4);
    for (size_t i = 0; i < values.size(); ++i) expected += values[i] + (i + 1 < values.size() ? "\t" : "\n");
  }
  RunResult shown = testing_support::Run(VOKCAT_PROGRAM, {"--tsv", "--setup", dir_.File("job.ini"), dir_.File("out.vok")});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, expected);
  EXPECT_EQ(Output().size(), 128u + 3 * (1 + 11 + 3 * 6 + 510));
}

// iODBC serves as unixODBC does, named or, where unixODBC is missing, of
// its own accord: the same file and the same keys.
TEST_F(ExportTest, IodbcServesAsUnixOdbcDoes) {
  if (!std::filesystem::exists("/usr/lib/" + std::string(ODBC2VOK_MULTIARCH) + "/libiodbc.so.2")) {
    GTEST_SKIP() << "iODBC (libiodbc2) is not installed";
  }
  // iODBC reads the driver list from the file ODBCINSTINI names; unixODBC
  // would take that name as relative to ODBCSYSINI.
  const std::map<std::string, std::string> iodbc = {{"ODBCINSTINI", sources_.odbcsysini + "/odbcinst.ini"}};
  auto run = [&](const DataSource& source, const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& extra) {
    dir_.Write("job.ini", "[setup]\ndsn=" + source.dsn + "\nuser=" + source.user + "\npass=" + source.password +
                              "\nVokFile=out.vok\nLongNumbers=1\nSQL=select 7 as n, 'ab' as s, count(*) as c, "
                              "CAST(2.5 AS double precision) as d from (select 1 as x) as t\n");
    std::filesystem::remove(dir_.File("out.vok"));
    RunOptions options;
    options.directory = dir_.path();
    options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                           {"WINDIR", dir_.path()},
                           {"ASAN_OPTIONS", "detect_leaks=0"}};
    options.environment.insert(extra.begin(), extra.end());
    RunResult result = testing_support::Run(program, arguments, options);
    EXPECT_EQ(result.status, 0) << Key("Error") << result.err;
    std::string data = dir_.Read("job.ini");
    return Output() + data.substr(data.find("[data]"));
  };
  for (const DataSource& source : sources_.All()) {
    if (source.kind == "mariadb") continue;  // MariaDB's driver is built for unixODBC alone
    SCOPED_TRACE(source.kind);
    const std::string unix_odbc = run(source, ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, {});
    std::map<std::string, std::string> named = iodbc;
    named["ODBC2VOK_DRIVER_MANAGER"] = "libiodbc.so.2";
    EXPECT_EQ(run(source, ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, named), unix_odbc);
    // Where libodbc.so.2 cannot be loaded (hidden in a mount namespace of
    // this job's own), iODBC is loaded without being named.
    if (!testing_support::RunningAsRoot() || testing_support::Run("/usr/bin/unshare", {"-m", "true"}).status != 0) {
      std::printf("iODBC in place of a missing unixODBC not tried: needs root and mount namespaces\n");
      continue;
    }
    EXPECT_EQ(run(source, "/usr/bin/unshare",
                  {"-m", "sh", "-c",
                   "mount --bind /dev/null /usr/lib/" + std::string(ODBC2VOK_MULTIARCH) + "/libodbc.so.2 && exec " +
                       ODBC2VOK_PROGRAM + " " + dir_.File("job.ini")},
                  iodbc),
              unix_odbc);
  }
}

// The file of an earlier job is emptied as the job starts, even where it
// writes nothing.
TEST_F(ExportTest, ARejectedStatementLeavesAnEmptyFileAndTheDriversWords) {
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    testing_support::WriteFile(dir_.File("out.vok"), "the records of an earlier job");
    ASSERT_EQ(Export(source, "select * from no_such_table_anywhere").status, 1);
    EXPECT_EQ(Key("Error").rfind("ODBC32 error ODBC32 error ", 0), 0u) << Key("Error");
    EXPECT_EQ(Key("Error").find('\n'), std::string::npos);
    EXPECT_EQ(Output(), "");
    EXPECT_TRUE(std::filesystem::exists(dir_.File("out.vok")));
  }
}

// Each shape of statement a caller may hand over, on each driver: a result
// set is exported; a statement without one has run (its change stands) and
// fails; an error or a second result set after the rows fails the job like a
// failed fetch, with no layout written; counts of statements without columns
// after the rows are passed over.
TEST_F(ExportTest, EveryOutcomeOfAStatementIsAccountedFor) {
  const std::string none = "The statement returned no result columns";
  const std::string second = "The statement returned a second result set; only one can be exported";
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    const bool pg = source.kind == "postgresql", maria = source.kind == "mariadb";
    const std::string t = Table("shapes");
    sources_.Execute(source, "create table " + t + " (a integer, b integer)\n"
                             "insert into " + t + " values (1, 10)\ninsert into " + t + " values (2, 20)\n");
    struct Case {
      std::string sql;
      int status;
      std::string error;  // its start: a driver's words end with its own prefix
      int rows_after;     // in the table once the job has ended
    };
    std::vector<Case> cases = {
        {"insert into " + t + " values (3, 30)", 1, none, 3},
        {"update " + t + " set b = b + 1 where a = 3", 1, none, 3},
        {"delete from " + t + " where a = 3", 1, none, 2},
        {"select a from " + t, 0, "", 2},
    };
    if (pg) {
      cases.push_back({"select from " + t, 1, none, 2});
      cases.push_back({"select 1 as a; select 2 as b", 1, second, 2});
      cases.push_back({"select a from " + t + "; insert into " + t + " values (4, 40)", 0, "", 3});
      cases.push_back({"delete from " + t + " where a = 4; select a from " + t, 1, none, 2});
    }
    if (maria) {
      const std::string p = "p_" + t;
      sources_.Execute(source,
                       "create procedure " + p + "_signal() begin select 1 as a; "
                       "signal sqlstate '45000' set message_text = 'raised after the rows'; end\n"
                       "create procedure " + p + "_two() begin select 1 as a; select 2 as b; end\n"
                       "create procedure " + p + "_insert() begin insert into " + t + " values (5, 50); "
                       "select a from " + t + "; end\n");
      cases.push_back({"call " + p + "_signal()", 1, "ODBC32 error ODBC32 error 45000 : ", 2});
      cases.push_back({"call " + p + "_two()", 1, second, 2});
      cases.push_back({"call " + p + "_insert()", 0, "", 3});
    }
    for (const Case& c : cases) {
      std::filesystem::remove(dir_.File("job.ini"));
      EXPECT_EQ(Export(source, c.sql).status, c.status) << c.sql << ": " << Key("Error");
      if (c.status == 0) {
        EXPECT_EQ(Key("Error"), "(absent)") << c.sql;
        EXPECT_EQ(Key("fields"), "a") << c.sql;
      } else {
        EXPECT_THAT(Key("Error"), ::testing::StartsWith(c.error)) << c.sql;
        EXPECT_EQ(Key("form"), "(absent)") << c.sql;
        // The record count of a failed job is 0, whatever rows came before.
        EXPECT_EQ(Output().substr(0, 4).find_first_not_of('\0'), std::string::npos) << c.sql;
      }
      if (maria && c.error.rfind("ODBC32", 0) == 0) {
        EXPECT_THAT(Key("Error"), ::testing::HasSubstr("raised after the rows")) << c.sql;
      }
      // The change of a statement that failed stands.
      ASSERT_EQ(Export(source, "select a from " + t + " order by a").status, 0) << Key("Error");
      EXPECT_EQ(Output()[0], static_cast<char>(c.rows_after)) << c.sql;
    }
  }
}

// A name the driver gives with a line break, or a message with one, never
// makes a line or section of its own: [data] holds exactly the job's keys,
// each on its line, the names with blanks for the breaks, and every other
// line of the setup file stays as it was.
TEST_F(ExportTest, NamesWithLineBreaksStayOnTheirLines) {
  const std::vector<std::string> layout_keys = {"formfieldcount", "form", "types", "fields", "cformfieldcount",
                                                "cform", "cfields", "xformfieldcount", "xform", "xfields",
                                                "replaced", "omitted", "codepage", "cut"};
  struct Case {
    std::string kind;
    std::string statement;  // the SQLFile's text
    std::string fields;
  };
  const Case cases[] = {
      // SQLite names an expression by its text, line breaks and all.
      {"sqlite", "SELECT 1 +\n  2, 3 AS b", "1 +    2,b"},
      {"sqlite", "SELECT 1 AS \"qty\r\n[setup]\", 2 AS \"n\rError=injected\"", "qty  [setup],n  Error=injected"},
      {"mariadb", "SELECT 1 AS 'x\\nError=injected', 'y' AS `y\r\n[other]`", "x Error=injected,y  [other]"},
      {"postgresql", "SELECT 1 AS \"a\nError=injected\"", "a  Error=injected"},
  };
  for (const Case& c : cases) {
    const DataSource* source = nullptr;
    for (const DataSource& s : sources_.All()) {
      if (s.kind == c.kind) source = &s;
    }
    if (source == nullptr) continue;
    SCOPED_TRACE(c.kind + ": " + c.statement);
    dir_.Write("query.sql", c.statement);
    const std::string setup = "; the caller's notes\r\n[setup]\r\ndsn=" + source->dsn + "\r\nuser=" + source->user +
                              "\r\npass=" + source->password + "\r\nVokFile=out.vok\r\nSQLFile=query.sql\r\n"
                              "[other]\r\nkept=1\r\n";
    dir_.Write("job.ini", setup);
    RunOptions options;
    options.directory = dir_.path();
    options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                           {"WINDIR", dir_.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    ASSERT_EQ(testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options).status, 0) << Key("Error");
    EXPECT_EQ(Key("fields"), c.fields);
    // The caller's lines, then [data] with the job's keys, in order, one line each.
    const std::string written = dir_.Read("job.ini");
    const std::string before_data = setup.substr(0, setup.find("[other]"));
    ASSERT_EQ(written.substr(0, before_data.size()), before_data);
    std::stringstream rest(written.substr(before_data.size()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(rest, line, '\n');) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2 + 1 + layout_keys.size()) << written;
    EXPECT_EQ(lines[0], "[other]\r");
    EXPECT_EQ(lines[1], "kept=1\r");
    EXPECT_EQ(lines[2], "[data]\r");
    for (size_t i = 0; i < layout_keys.size(); ++i) {
      EXPECT_EQ(lines[3 + i].rfind(layout_keys[i] + "=", 0), 0u) << lines[3 + i];
      EXPECT_EQ(lines[3 + i].find('\r'), lines[3 + i].size() - 1) << lines[3 + i];
    }
  }
}

// A long export shows its progress on a terminal, in one line it clears at
// the end; without a terminal it prints nothing.
TEST_F(ExportTest, ProgressOnATerminalOnly) {
  const DataSource* sqlite = nullptr;
  for (const DataSource& source : sources_.All()) {
    if (source.kind == "sqlite") sqlite = &source;
  }
  if (sqlite == nullptr) GTEST_SKIP() << "no SQLite data source";
  const std::string table = Table("progress");
  sources_.Execute(*sqlite, "create table " + table + " (i integer)\ninsert into " + table +
                                " with recursive r(i) as (select 1 union all select i + 1 from r where i < 1500000)"
                                " select i from r\n");
  RunResult piped = Export(*sqlite, "select i from " + table);
  ASSERT_EQ(piped.status, 0) << Key("Error");
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, "");

  auto run = testing_support::RunOnTerminal(
      ODBC2VOK_PROGRAM, {dir_.File("job.ini")},
      {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini}, {"ASAN_OPTIONS", "detect_leaks=0"}}, {});
  EXPECT_EQ(run.status, 0) << Key("Error");
  EXPECT_EQ(run.out, "");
  // The job's last words: what the file holds, on a line of their own.
  const size_t summary = run.screen.rfind("\r\x1b[Kodbc2vok: 1,500,000 rows to ");
  ASSERT_NE(summary, std::string::npos) << run.screen;
  const std::string last_line = run.screen.substr(summary);
  EXPECT_NE(last_line.find("out.vok (18,000,128 bytes), form N 11\r\n"), std::string::npos) << last_line;
  EXPECT_EQ(last_line.find('\n'), last_line.size() - 1) << last_line;
  const size_t last = run.screen.rfind(" bytes", summary);
  ASSERT_NE(last, std::string::npos) << run.screen;
  EXPECT_NE(run.screen.find("odbc2vok: "), std::string::npos);
  EXPECT_NE(run.screen.find(" rows, "), std::string::npos);
  EXPECT_NE(run.screen.find(" rows/s, "), std::string::npos);
  // Figures grouped as in the summary, where a million rows pass on the way.
  EXPECT_TRUE(std::regex_search(run.screen, std::regex("odbc2vok: [0-9]{1,3}(,[0-9]{3})+ rows, [0-9,]+ rows/s, "
                                                       "[0-9]{1,3}(,[0-9]{3})+ bytes")))
      << run.screen.substr(0, 400);
  EXPECT_FALSE(std::regex_search(run.screen.substr(0, summary), std::regex("[0-9]{4}")))
      << run.screen.substr(0, 400);
  // Cleared: after the last progress line only the line's erasure.
  const std::string rest = run.screen.substr(last + 6, summary - last - 6);
  EXPECT_EQ(rest.find_first_not_of("\r\x1b[K"), std::string::npos) << rest;
  EXPECT_EQ(Output().size(), 128u + 1500000u * 12);
}

// With a second processor, a helper process encodes and writes the records
// of a result of several blocks; on one processor the job does it alone. The
// file, the setup file and the status are the same, for text the code page
// lacks (counted by the helper), memo fields, NULLs, and a value that fails
// in the third block.
TEST_F(ExportTest, TheHelperProcessWritesWhatTheJobAloneWrites) {
  if (testing_support::ProcessorsAvailable() < 2) GTEST_SKIP() << "one processor: no helper process ever runs";
  const DataSource& sqlite = sources_.SQLite();
  const std::string t = Table("helper");
  sources_.Execute(sqlite, "create table " + t + " (n integer, name varchar(12), p double, note text)\n"
                           "insert into " + t + " with recursive r(i) as (select 1 union all select i + 1 from r "
                           "where i < 1700) select i, case when i % 7 = 0 then null when i % 3 = 0 then "
                           "'\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 ' || i else 'Z\xC3\xBCrich ' || i end, "
                           "case when i = 1300 then 123456789012.5 else i * 0.25 end, "
                           "case when i % 5 = 0 then null else '\xC3\x84rger \xE6\x9D\xB1 ' || i end from r\n");
  const struct {
    const char* sql;
    int status;
    const char* cut;  // counted by the helper as by the job alone
  } cases[] = {
      {"select n, name, p from $ where n <> 1300", 0, ""},  // blocks of rows from one fetch call each
      // A memo: one row a call; its notes from row 100 on are longer than it.
      {"select n, name, p, note from $ where n <> 1300", 0, "note:1280"},
      {"select n, name, p from $", 1, nullptr},             // row 1300 fails: 1299 records stay
  };
  for (const auto& c : cases) {
    std::string sql = c.sql;
    sql.replace(sql.find('$'), 1, t);
    std::string files[2], setups[2];
    for (bool one : {true, false}) {
      one_processor_ = one;
      std::filesystem::remove(dir_.File("out.vok"));
      EXPECT_EQ(Export(sqlite, sql, "out.vok", "CodePage=1252\n").status, c.status) << sql << ": " << Key("Error");
      files[one] = Output();
      setups[one] = dir_.Read("job.ini");
    }
    EXPECT_TRUE(files[0] == files[1]) << sql << ": " << files[0].size() << " and " << files[1].size() << " bytes";
    EXPECT_EQ(setups[0], setups[1]) << sql;
    if (c.status == 0) {
      EXPECT_NE(Key("replaced"), "0") << sql;
      EXPECT_EQ(Key("cut"), c.cut) << sql;
    } else {
      EXPECT_EQ(Key("Error"), "Value 123456789012.5 of column p does not fit a packed decimal field "
                              "(PD 8.5 holds at most 10 integer digits)");
      // The records before the failing row, each of 1 + 11 + 12 + 8 bytes.
      EXPECT_EQ(files[0].size(), 128u + 1299 * 32);
    }
  }
}

// A helper process that dies fails the job, however far it had come: a file
// without its last records never passes for a whole one. One that is alive
// but gives no answer (stopped here) must not hold the job for ever: after
// the bound the job ends it and fails.
TEST_F(ExportTest, AHelperProcessThatDiesOrStopsAnsweringFailsTheJob) {
  if (testing_support::ProcessorsAvailable() < 2) GTEST_SKIP() << "one processor: no helper process ever runs";
  const DataSource& sqlite = sources_.SQLite();
  const std::string t = Table("helper_fails");
  sources_.Execute(sqlite, "create table " + t + " (i integer)\ninsert into " + t +
                               " with recursive r(i) as (select 1 union all select i + 1 from r where i < 1500000)"
                               " select i from r\n");
  environment_["ODBC2VOK_HELPER_TIMEOUT"] = "2";
  const std::pair<int, std::string> cases[] = {
      {SIGKILL, "\" ended unexpectedly"},
      {SIGSTOP, "\" gave no answer for 2 seconds and was ended"},
  };
  for (const auto& [signal, error] : cases) {
    SCOPED_TRACE(strsignal(signal));
    std::atomic<bool> ended{false};
    RunResult result;
    std::thread job([&] {
      result = Export(sqlite, "select i from " + t);
      ended = true;
    });
    pid_t signalled = 0;
    testing_support::WaitUntil(
        [&] {
          for (pid_t helper : testing_support::WritersOf(ODBC2VOK_PROGRAM, dir_.File("job.ini"))) {
            if (kill(helper, signal) == 0) signalled = helper;
          }
          return signalled != 0 || ended;
        },
        std::chrono::seconds(60));
    job.join();
    ASSERT_NE(signalled, 0) << "the job ended before its helper was found";
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Key("Error"), "The helper process writing file \"" + dir_.File("out.vok") + error);
    EXPECT_EQ(Key("form"), "(absent)");
    EXPECT_LT(result.seconds, 30);
    EXPECT_NE(kill(signalled, 0), 0) << "the helper is gone";
  }
}

TEST_F(ExportTest, CredentialsTypedAtTheLoginPromptConnect) {
  for (const DataSource& source : sources_.All()) {
    if (source.user.empty()) continue;  // the embedded driver takes no credentials
    SCOPED_TRACE(source.kind);
    dir_.Write("job.ini", "[setup]\ndsn=" + source.dsn + "\nprompt=1\nVokFile=" + dir_.File("out.vok") +
                              "\nSQL=select 42 as answer\n");
    auto run = testing_support::RunOnTerminal(
        ODBC2VOK_PROGRAM, {dir_.File("job.ini")},
        {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini}, {"ASAN_OPTIONS", "detect_leaks=0"}},
        {{"User Name", source.user + "\r"}, {"Password:", source.password + "\r"}});
    EXPECT_EQ(run.status, 0) << Key("Error");
    EXPECT_EQ(Output().size(), 128u + 1 + 11);
    EXPECT_EQ(run.screen.find(source.password), std::string::npos);
  }
}

// A job that names no login passes none: the data source's own Username and
// Password apply, as they do for isql.
TEST_F(ExportTest, ADataSourceWithItsOwnLoginConnectsWithoutOneInTheJob) {
  const char* dsn = std::getenv("ODBC2VOK_TEST_PG_LOGIN_DSN");
  if (dsn == nullptr || *dsn == '\0') GTEST_SKIP() << "no PostgreSQL server";
  dir_.Write("job.ini", std::string("[setup]\ndsn=") + dsn + "\nVokFile=" + dir_.File("out.vok") +
                            "\nSQL=select 42 as answer\n");
  RunOptions options;
  options.directory = dir_.path();
  options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                         {"WINDIR", dir_.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  RunResult result = testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options);
  EXPECT_EQ(result.status, 0) << Key("Error") << result.err;
  EXPECT_EQ(Key("Error"), "(absent)");
  EXPECT_EQ(Output().substr(128), " 42         ");
}

TEST_F(ExportTest, AWrongPasswordGivesTheDriversOwnWords) {
  for (const DataSource& source : sources_.All()) {
    if (source.user.empty()) continue;
    SCOPED_TRACE(source.kind);
    DataSource wrong = source;
    wrong.password = "not-the-password";
    ASSERT_EQ(Export(wrong, "select 1").status, 1);
    EXPECT_EQ(Key("Error").rfind("ODBC32 error ODBC32 error ", 0), 0u) << Key("Error");
    const char* words = source.kind == "postgresql" ? "password authentication failed" : "Access denied";
    EXPECT_NE(Key("Error").find(words), std::string::npos) << Key("Error");
    EXPECT_EQ(Key("Error").find_first_of("\r\n"), std::string::npos);
  }
}

TEST_F(ExportTest, AnUnknownDataSourceGivesTheDriverManagersWords) {
  DataSource unknown = sources_.SQLite();
  unknown.dsn = "no_such_dsn";
  ASSERT_EQ(Export(unknown, "select 1").status, 1);
  EXPECT_EQ(Key("Error"),
            "ODBC32 error ODBC32 error IM002 : [unixODBC][Driver Manager]Data source name not found and no default "
            "driver specified   : [unixODBC][Driver Manager]Data source name not found and no default driver specified");
}

TEST_F(ExportTest, AnOutputDirectoryThatDoesNotExist) {
  ASSERT_EQ(Export(sources_.SQLite(), "select 1 as x", "no/such/dir/out.vok").status, 1);
  EXPECT_EQ(Key("Error"), "Cannot create file \"" + dir_.File("no/such/dir/out.vok") + "\". No such file or directory");
}

TEST_F(ExportTest, AFullDiskFailsTheJobForSmallAndLargeResults) {
  const DataSource& sqlite = sources_.SQLite();
  std::string t = Table("full");
  sources_.Execute(sqlite, "create table " + t + " (n integer, s varchar(50))\n"
                           "insert into " + t + " with recursive r(i) as (select 1 union all select i + 1 from r "
                           "where i < 2000) select i, 'some text ' || i from r\n");
  const std::pair<const char*, const char*> cases[] = {
      {"where n <= 3", "Cannot complete file \"/dev/full\". No space left on device"},
      {"", "Stream write error"},
  };
  for (const auto& [where, error] : cases) {
    EXPECT_EQ(Export(sqlite, "select * from " + t + " " + where, "/dev/full").status, 1) << where;
    EXPECT_EQ(Key("Error"), error) << where;
    // A failed job writes its Error alone: no layout keys beside it.
    EXPECT_EQ(Key("form"), "(absent)") << where;
  }
}

TEST_F(ExportTest, AStatementThatIsNoSelectUsesThePreferredCursorAndGivesTheSameRows) {
  const DataSource& sqlite = sources_.SQLite();
  std::string t = Table("cte");
  sources_.Execute(sqlite, "create table " + t + " (n integer, s varchar(4))\n"
                           "insert into " + t + " with recursive r(i) as (select 1 union all select i + 1 from r "
                           "where i < 45) select i, 'x' || i from r\n");
  ASSERT_EQ(Export(sqlite, "select * from " + t + " order by n").status, 0) << Key("Error");
  std::string selected = Output();
  ASSERT_EQ(Export(sqlite, "with w as (select * from " + t + ") select * from w order by n").status, 0) << Key("Error");
  EXPECT_EQ(Output(), selected);
  EXPECT_EQ(selected.size(), 128u + 45 * 16);
}

TEST_F(ExportTest, VokcatShowsTheRecordsOfAnExport) {
  const DataSource& sqlite = sources_.SQLite();
  std::string t = Table("shown");
  sources_.Execute(sqlite, "create table " + t + " (name varchar(8), qty integer, price double, born date)\n"
                           "insert into " + t + " values ('Alpha', 3, 2.5, '2008-07-17')\n"
                           "insert into " + t + " values ('Beta, I', NULL, -1.25, NULL)\n");
  ASSERT_EQ(Export(sqlite, "select * from " + t).status, 0) << Key("Error");
  RunResult csv = testing_support::Run(VOKCAT_PROGRAM, {"--setup", dir_.File("job.ini"), "--csv", dir_.File("out.vok")});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, "name,qty,price,born\nAlpha,3,2.50000,2008-07-17\n\"Beta, I\",,-1.25000,\n");

  dir_.Write("broken.vok", Output().substr(0, 150));
  RunResult broken = testing_support::Run(VOKCAT_PROGRAM, {"--form", "form C 8", dir_.File("broken.vok")});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("but the file has 150 bytes"), std::string::npos) << broken.err;
}

}  // namespace

namespace {

// A job killed at any moment: the setup file is afterwards its content before
// the job or the complete one after it, never a mix, empty or missing; and
// the copies a killed write leaves are gone after the next write.
TEST_F(ExportTest, AJobKilledAtAnyMomentLeavesTheSetupFileWhole) {
  const DataSource& source = sources_.SQLite();
  const std::string t = Table("killed");
  sources_.Execute(source, "create table " + t + " (n integer, s varchar(20), d double)\n"
                           "insert into " + t + " with recursive r(i) as (select 1 union all select i + 1 from r"
                           " where i < 3000) select i, 'row ' || i, i * 0.5 from r\n");
  const std::string before = "; the caller's\r\n[setup]\r\ndsn=" + source.dsn + "\r\nVokFile=out.vok\r\nSQL=select * from " +
                             t + "\r\n";
  dir_.Write("job.ini", before);
  RunOptions options;
  options.directory = dir_.path();
  options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini}, {"WINDIR", dir_.path()},
                         {"ASAN_OPTIONS", "detect_leaks=0"}};
  const RunResult whole = testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options);
  ASSERT_EQ(whole.status, 0) << Key("Error");
  const std::chrono::duration<double> duration(whole.seconds);
  const std::string after = dir_.Read("job.ini");
  ASSERT_NE(after, before);

  // Spread over the whole run and a little past it.
  constexpr int kRuns = 200;
  int unchanged = 0, completed = 0;
  for (int i = 1; i <= kRuns; ++i) {
    dir_.Write("job.ini", before);
    options.deliveries = {
        {std::chrono::duration_cast<std::chrono::microseconds>(duration * 12 / 10 * i / kRuns), SIGKILL, false, {}}};
    testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options);
    const std::string now = dir_.Read("job.ini");
    if (now == before) {
      ++unchanged;
    } else if (now == after) {
      ++completed;
    } else {
      ADD_FAILURE() << "run " << i << " left a setup file of " << now.size() << " bytes:\n" << now;
    }
  }
  EXPECT_EQ(unchanged + completed, kRuns);
  EXPECT_GT(unchanged, 0) << "no run was killed before its write";

  dir_.Write("job.ini", before);
  options.deliveries.clear();
  ASSERT_EQ(testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options).status, 0);
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".odbc2vok"), std::string::npos)
        << "left behind: " << entry.path().filename();
  }
  std::printf("killed runs: %d left the setup file as it was, %d complete\n", unchanged, completed);
}

}  // namespace

namespace {

// A small file system of the test's own, filled to leave |free_bytes|.
class SmallDisk {
 public:
  SmallDisk() {
    if (!testing_support::RunningAsRoot()) return;
    mounted_ = ::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // Removes |keep| and fills the rest so that |free_bytes| stay free (in whole pages).
  void LeaveFree(size_t free_bytes, const std::string& keep) {
    std::filesystem::remove(keep);
    std::filesystem::remove(dir_.File("filler"));
    struct statvfs fs;
    ::statvfs(dir_.path().c_str(), &fs);
    const size_t available = static_cast<size_t>(fs.f_bavail) * fs.f_frsize;
    testing_support::WriteFile(dir_.File("filler"), std::string(available - free_bytes, 'f'));
  }

 private:
  TempDir dir_;
  bool mounted_ = false;
};

TEST_F(ExportTest, ADiskThatFillsMidFileFailsTheJobAndKeepsTheSetupFile) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system takes root";
  const DataSource& sqlite = sources_.SQLite();
  const std::string t = Table("filling");
  sources_.Execute(sqlite, "create table " + t + " (n integer, s varchar(50))\n"
                           "insert into " + t + " with recursive r(i) as (select 1 union all select i + 1 from r "
                           "where i < 2000) select i, 'some text ' || i from r\n");
  const std::string out = disk.File("out.vok");
  // 2000 records of 62 bytes behind the header: eight 16 KiB blocks, the
  // last one a short one written at the end.
  const size_t kBlock = 16384;
  const std::string complete = "Cannot complete file \"" + out + "\". No space left on device";
  const struct {
    const char* what;
    const char* where;
    size_t free_bytes;
    std::string error;
    size_t written;  // what reached the file before the refusal
  } cases[] = {
      {"no room for the first block", "", 0, "Stream write error", 0},
      {"room for the first block only", "", kBlock, "Stream write error", kBlock},
      {"no room for the last block", "", 7 * kBlock, complete, 7 * kBlock},
      {"no room for an empty result's count", "where n < 0", 0, complete, 0},
  };
  for (const auto& c : cases) {
    disk.LeaveFree(c.free_bytes, out);
    ASSERT_EQ(Export(sqlite, "select * from " + t + " " + c.where, out).status, 1) << c.what;
    EXPECT_EQ(Key("Error"), c.error) << c.what;
    EXPECT_EQ(std::filesystem::file_size(out), c.written) << c.what;
    const std::string setup = dir_.Read("job.ini");
    EXPECT_EQ(setup.rfind("[setup]\ndsn=" + sqlite.dsn, 0), 0u) << c.what << ": " << setup;
    EXPECT_NE(setup.find("\n[data]\n"), std::string::npos) << c.what;
  }
}

}  // namespace

namespace {

// Many jobs at once on one data source, each with its own setup and output
// file, all succeed with the right file; two given the same output file at
// once: one succeeds, the other fails saying why, and the file is the whole
// one.
TEST_F(ExportTest, FiftyJobsAtOnceAndTwoOnOneFile) {
  constexpr int kJobs = 50;
  for (const DataSource& source : sources_.All()) {
    if (source.kind == "mariadb") continue;  // one server-backed source is enough here
    SCOPED_TRACE(source.kind);
    const std::string t = Table("load");
    std::string rows = source.kind == "sqlite"
                           ? "insert into " + t + " with recursive r(i) as (select 1 union all select i + 1 from r "
                                                  "where i < 20000) select i, 'row ' || i from r\n"
                           : "insert into " + t + " select i, 'row ' || i from generate_series(1, 20000) as i\n";
    sources_.Execute(source, "create table " + t + " (n integer, s varchar(12))\n" + rows);
    // The single job's file, as every job must write it.
    ASSERT_EQ(Export(source, "select * from " + t + " order by n", "single.vok").status, 0) << Key("Error");
    const std::string expected = Output("single.vok");
    const std::string setup = dir_.Read("job.ini");

    std::string script;
    for (int i = 0; i < kJobs; ++i) {
      const std::string name = "job" + std::to_string(i);
      std::string own = setup;
      own.replace(own.find("VokFile=single.vok"), 18, "VokFile=" + name + ".vok");
      dir_.Write(name + ".ini", own);
      script += ODBC2VOK_PROGRAM + std::string(" ") + dir_.File(name + ".ini") + " & ";
    }
    // Two jobs on one output file, started together.
    for (const char* name : {"twin1", "twin2"}) {
      std::string own = setup;
      own.replace(own.find("VokFile=single.vok"), 18, "VokFile=shared.vok");
      dir_.Write(std::string(name) + ".ini", own);
    }
    script += "(" + std::string(ODBC2VOK_PROGRAM) + " " + dir_.File("twin1.ini") + "; echo twin1 $? > twin1.status) & ";
    script += "(" + std::string(ODBC2VOK_PROGRAM) + " " + dir_.File("twin2.ini") + "; echo twin2 $? > twin2.status) & ";
    script += "wait";
    RunOptions options;
    options.directory = dir_.path();
    options.timeout_seconds = 300;
    options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                           {"WINDIR", dir_.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    testing_support::Run("/bin/sh", {"-c", script}, options);

    for (int i = 0; i < kJobs; ++i) {
      const std::string name = "job" + std::to_string(i);
      EXPECT_EQ(odbc2vok::setup::ReadText(dir_.File(name + ".ini"), "data", "Error", "(none)"), "(none)") << name;
      EXPECT_TRUE(Output(name + ".vok") == expected) << name;
    }
    // The twins overlap or, when the first is through before the second
    // starts, run one after the other: never both at once.
    const std::string twin1 = dir_.Read("twin1.status"), twin2 = dir_.Read("twin2.status");
    const bool first_won = twin1 == "twin1 0\n", second_won = twin2 == "twin2 0\n";
    EXPECT_TRUE(first_won || second_won) << twin1 << twin2;
    if (!first_won || !second_won) {
      const std::string loser = first_won ? "twin2.ini" : "twin1.ini";
      EXPECT_EQ(odbc2vok::setup::ReadText(dir_.File(loser), "data", "Error", "(none)")
                    .rfind("Cannot create file \"" + dir_.File("shared.vok") + "\". ", 0),
                0u)
          << odbc2vok::setup::ReadText(dir_.File(loser), "data", "Error", "(none)");
    }
    // And for certain: a file a running job holds is refused, and stays whole.
    {
      const int held = open(dir_.File("shared.vok").c_str(), O_RDWR);
      ASSERT_GE(held, 0);
      ASSERT_EQ(flock(held, LOCK_EX), 0);
      RunResult refused = testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("twin1.ini")}, options);
      close(held);
      EXPECT_EQ(refused.status, 1);
      EXPECT_EQ(odbc2vok::setup::ReadText(dir_.File("twin1.ini"), "data", "Error", "(none)"),
                "Cannot create file \"" + dir_.File("shared.vok") +
                    "\". Another job is writing this file; wait for it to end or give this job another VokFile");
    }
    EXPECT_TRUE(Output("shared.vok") == expected) << "the winner's file is whole";
  }
}

}  // namespace
