// The column model and column values against real drivers: one table with
// every column type each DBMS offers, read through the database layer as the
// export reads it. The drivers differ in what they report; the layer's rules
// decide what becomes of each answer, and these tests pin both down.
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>
#include <stdexcept>

#include "source/database.h"
#include "source/driver_manager.h"
#include "source/odbc_headers.h"
#include "source/query.h"
#include "source/session.h"
#include "support/data_sources.h"
#include "support/env.h"
#include "support/query_rows.h"
#include "support/row_fields.h"
#include "support/temp_dir.h"

namespace odbc2vok::source {
namespace {

using testing_support::DataSource;
using testing_support::DataSources;
using testing_support::EncodeDateTime;
using testing_support::FieldCount;
using testing_support::Fields;
using testing_support::OpenRows;
using testing_support::QueryRows;
using testing_support::TestField;

const char* TypeName(FieldType type) {
  switch (type) {
    case FieldType::kString: return "String";
    case FieldType::kSmallint: return "Smallint";
    case FieldType::kInteger: return "Integer";
    case FieldType::kLargeint: return "Largeint";
    case FieldType::kFloat: return "Float";
    case FieldType::kDate: return "Date";
    case FieldType::kTime: return "Time";
    case FieldType::kDateTime: return "DateTime";
    case FieldType::kBoolean: return "Boolean";
    case FieldType::kBytes: return "Bytes";
    case FieldType::kVarBytes: return "VarBytes";
    case FieldType::kMemo: return "Memo";
    case FieldType::kBlob: return "Blob";
    case FieldType::kLongText: return "LongText";
    default: return "?";
  }
}

// Today's day count: a time column read as a timestamp carries today's date.
double Today() {
  std::time_t now = std::time(nullptr);
  std::tm local = *std::localtime(&now);
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0, 0, 0);
}

// What the export reads of a field: the accessor of its class.
std::string Value(const TestField& field) {
  char text[64];
  switch (field.type()) {
    case FieldType::kString: case FieldType::kSmallint: case FieldType::kInteger: case FieldType::kLargeint:
      return "'" + field.AsString() + "'";
    case FieldType::kMemo: {
      std::string value = field.AsString();
      return value.size() > 12 ? "memo of " + std::to_string(value.size()) : "'" + value + "'";
    }
    case FieldType::kFloat: std::snprintf(text, sizeof text, "%.17g", field.AsFloat()); return text;
    case FieldType::kDate: case FieldType::kDateTime: {
      double value = field.AsDateTime();
      if (value >= Today() && value < Today() + 1) {
        std::snprintf(text, sizeof text, "today+%.9f", value - Today());
      } else {
        std::snprintf(text, sizeof text, "%.9f", value);
      }
      return text;
    }
    default: return "-";
  }
}

struct Table {
  std::string create, row, nulls;
};

Table TableFor(const std::string& kind, const std::string& name) {
  // isql reads lines of limited length: the database builds the long text.
  const std::string memo = kind == "sqlite" ? "printf('%.*c', 20000, 'm')" : "repeat('m', 20000)";
  if (kind == "sqlite") {
    return {"create table " + name + " (c char(5), v varchar(10), lv varchar(9000), tx text, si smallint, i integer, "
            "bi bigint, r real, d double, dc decimal(10,2), nm numeric(8,3), dt date, tm time, ts timestamp, "
            "bo boolean, bn blob)",
            "insert into " + name + " values ('ab', '', 'long', " + memo + ", -5, -2147483648, 9223372036854775807, "
            "1.5, -2.25, 12345678.90, -12345.678, '2008-07-17', '18:00:00', '2008-07-17 18:00:00.500', 1, x'0102')",
            "insert into " + name + " values (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "NULL, NULL, NULL, NULL, NULL)"};
  }
  if (kind == "postgresql") {
    return {"create table " + name + " (c char(5), v varchar(10), lv varchar(9000), tx text, si smallint, i integer, "
            "bi bigint, r real, d double precision, dc decimal(10,2), nm numeric(8,3), dt date, tm time, "
            "ts timestamp, bo boolean, bn bytea, u uuid)",
            "insert into " + name + " values ('ab', '', 'long', " + memo + ", -5, -2147483648, 9223372036854775807, "
            "1.5, -2.25, 12345678.90, -12345.678, '2008-07-17', '18:00:00', '2008-07-17 18:00:00.500', true, "
            "'\\x0102', '123e4567-e89b-42d3-a456-556642440000')",
            "insert into " + name + " values (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "NULL, NULL, NULL, NULL, NULL, NULL)"};
  }
  return {"create table " + name + " (c char(5), v varchar(10), lv varchar(9000), tx text, si smallint, i integer, "
          "bi bigint, r real, d double, dc decimal(10,2), nm numeric(8,3), dt date, tm time, ts datetime(3), "
          "bo boolean, bn varbinary(16), u uuid)",
          "insert into " + name + " values ('ab', '', 'long', " + memo + ", -5, -2147483648, 9223372036854775807, "
          "1.5, -2.25, 12345678.90, -12345.678, '2008-07-17', '18:00:00', '2008-07-17 18:00:00.500', true, "
          "x'0102', '123e4567-e89b-42d3-a456-556642440000')",
          "insert into " + name + " values (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
          "NULL, NULL, NULL, NULL, NULL, NULL)"};
}

// What each driver reports, and what the layer makes of it.
std::string Expected(const std::string& kind);

class DriversTest : public ::testing::TestWithParam<std::string> {
 protected:
  const DataSource* Source() {
    for (const DataSource& s : DataSources::Get().All()) {
      if (s.kind == GetParam()) return &s;
    }
    return nullptr;
  }
};

// unixODBC, watched (tests/odbc_watch), for the layer's ODBC calls from
// construction to destruction: the statement settings and prepares, and
// what the driver answered each.
class WatchedDriverManager {
 public:
  WatchedDriverManager() : handle_(dlopen(ODBC_WATCH_LIBRARY, RTLD_NOW)) {
    if (handle_ == nullptr) throw std::runtime_error(dlerror());
    UnloadDriverManager();
    UseDriverManager(ODBC_WATCH_LIBRARY);
    Get<void (*)()>("odbc_watch_reset")();
  }
  WatchedDriverManager(const WatchedDriverManager&) = delete;
  WatchedDriverManager& operator=(const WatchedDriverManager&) = delete;
  ~WatchedDriverManager() {
    UnloadDriverManager();
    dlclose(handle_);
  }

  std::string Log() const { return Get<const char* (*)()>("odbc_watch_log")(); }

 private:
  template <typename Function>
  Function Get(const char* name) const {
    return reinterpret_cast<Function>(dlsym(handle_, name));
  }

  void* handle_;
};

// What the watched calls tell of the query's statement: the cursor type it
// was opened with (the last one asked for before the prepare the driver
// granted), and whether its rows come a block a fetch call (the block size
// granted last is more than a row, and the arrays for the count of rows
// fetched and for their statuses are taken after it).
std::string OpenedStatement(const std::string& log) {
  std::string asked_cursor = "?", cursor = "?";
  bool size_granted = false;
  int arrays_taken = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const int rc = std::stoi(line.substr(line.rfind(" -> ") + 4));
    const bool granted = rc == SQL_SUCCESS;
    if (line.rfind("SQLPrepare ", 0) == 0) {
      if (cursor == "?" && SQL_SUCCEEDED(rc)) cursor = asked_cursor;
      continue;
    }
    const size_t comma = line.find(',');
    const int attribute = std::stoi(line.substr(line.find('(') + 1));
    const std::string value = line.substr(comma + 1, line.find(')') - comma - 1);
    if (attribute == SQL_ATTR_CURSOR_TYPE) {
      asked_cursor = value;
    } else if (attribute == SQL_ATTR_ROW_ARRAY_SIZE) {
      size_granted = granted && value != "1";
      arrays_taken = 0;
    } else if (attribute == SQL_ATTR_ROWS_FETCHED_PTR || attribute == SQL_ATTR_ROW_STATUS_PTR) {
      arrays_taken = granted && value == "ptr" ? arrays_taken + 1 : -2;
    }
  }
  return "opened with cursor " + cursor + ", blocks " + (size_granted && arrays_taken == 2 ? "1" : "0");
}

// Fields, driver description and values, as text, for the pinned expectations.
std::string Describe(const DataSource& source, const std::string& sql, CursorType cursor,
                     bool long_numbers = false) {
  WatchedDriverManager manager;
  DatabaseLayer layer;
  Session session;
  Database database(&session);
  Query query(&database, "FResultQuery1");
  database.SetDataSourceName(source.dsn);
  database.SetLoginPrompt(nullptr);
  database.SetCredentials({source.user, source.password});
  query.SetCursorType(cursor);
  query.SetLongNumbers(long_numbers);
  query.SetSQLText(sql);
  QueryRows rows = OpenRows(query);
  std::ostringstream out;
  const DriverInfo& props = database.Driver();
  out << "driver: cursor " << props.preferred_cursor_type << ", version 3 " << props.version3 << ", deletions seen "
      << props.deletions_seen << ", types " << props.type_table.size() << ", " << OpenedStatement(manager.Log())
      << "\n";
  for (int i = 0; i < FieldCount(rows); ++i) {
    const TestField f = Fields(rows)[i];
    out << f.name() << " " << TypeName(f.type()) << " " << f.size() << " " << f.display_width() << "\n";
  }
  for (; !rows.Eof(); rows.Next()) {
    out << "row:";
    for (int i = 0; i < FieldCount(rows); ++i) out << " " << Value(Fields(rows)[i]);
    out << "\n";
  }
  out << "count " << query.RecordCount() << "\n";
  query.Close();
  database.Close();
  return out.str();
}

TEST_P(DriversTest, EveryColumnTypeThroughTheLayer) {
  const DataSource* source = Source();
  if (source == nullptr) GTEST_SKIP() << GetParam() << " is not running";
  std::string table = "types_" + std::to_string(getpid());
  Table t = TableFor(source->kind, table);
  DataSources::Get().Execute(*source, t.create + "\n" + t.row + "\n" + t.nulls + "\n");
  std::string described = Describe(*source, "select * from " + table + " order by i", CursorType::kForwardOnly);
  if (std::getenv("ODBC2VOK_SHOW_DRIVERS")) std::printf("%s", described.c_str());
  EXPECT_EQ(described, Expected(source->kind));
  // The same rows through the driver's preferred cursor.
  std::string preferred = Describe(*source, "with w as (select * from " + table + ") select * from w order by i",
                                   CursorType::kDriverDefault);
  EXPECT_EQ(described.substr(described.find('\n')), preferred.substr(preferred.find('\n')));
  // Without long data, a select fetches its rows in blocks; a BIGINT, bound
  // as the driver's default type (and no field of the export), keeps them
  // coming one by one. Both read the same fields and values.
  const std::string columns = "c, v, si, i, r, d, dc, nm, dt, tm, ts";
  std::string blocks = Describe(*source, "select " + columns + " from " + table + " order by i", CursorType::kForwardOnly);
  std::string rows = Describe(*source, "select " + columns + ", bi from " + table + " order by i", CursorType::kForwardOnly);
  EXPECT_THAT(blocks.substr(0, blocks.find('\n')), ::testing::EndsWith("blocks 1"));
  EXPECT_THAT(rows.substr(0, rows.find('\n')), ::testing::EndsWith("blocks 0"));
  EXPECT_EQ(blocks.substr(blocks.find('\n')), rows.substr(rows.find('\n')));
  // Asked for, a BIGINT is a 64-bit field, bound as such and fetched in
  // blocks, every digit exact and NULL empty.
  std::string large = Describe(*source, "select bi from " + table + " order by i", CursorType::kForwardOnly, true);
  EXPECT_THAT(large, ::testing::StartsWith(blocks.substr(0, blocks.find('\n') + 1)));
  EXPECT_THAT(large, ::testing::HasSubstr("\nbi Largeint 0 10\n"));
  EXPECT_THAT(large, ::testing::HasSubstr("\nrow: '9223372036854775807'\n"));
  EXPECT_THAT(large, ::testing::HasSubstr("\nrow: ''\n"));

  // The same SELECT as a job runs it, from a setup file.
  testing_support::TempDir dir;
  dir.Write("job.ini", "[setup]\ndsn=" + source->dsn + "\nuser=" + source->user + "\npass=" + source->password +
                           "\nVokFile=" + dir.File("out.vok") + "\nSQL=select * from " + table + "\n");
  testing_support::RunOptions options;
  options.environment = {{"ODBCSYSINI", DataSources::Get().odbcsysini},
                         {"ODBCINI", DataSources::Get().odbcini},
                         {"ASAN_OPTIONS", "detect_leaks=0"}};
  auto job = testing_support::Run(ODBC2VOK_PROGRAM, {dir.File("job.ini")}, options);
  EXPECT_EQ(job.status, 0) << dir.Read("job.ini");
  const std::string file = dir.Read("out.vok");
  ASSERT_GE(file.size(), 128u);
  const size_t length = static_cast<unsigned char>(file[9]) | static_cast<unsigned char>(file[10]) << 8;
  EXPECT_EQ(file.size(), 128 + 2 * (1 + length));
  EXPECT_EQ(file[0], 2);
  DataSources::Get().Execute(*source, "drop table " + table + "\n");
}

std::string Expected(const std::string& kind) {
  // Field lines: name, DataType, Size, DisplayWidth. Row lines: the value the
  // export reads ("-" for fields it skips). A TIME column is a time of day,
  // which the export skips, whatever verbose code the driver reports for it.
  static const std::map<std::string, std::string> expected = {
      {"sqlite", R"(driver: cursor 0, version 3 1, deletions seen 0, types 17, opened with cursor 0, blocks 0
c String 5 5
v String 10 10
lv Memo 0 10
tx Memo 0 10
si Smallint 0 10
i Integer 0 10
r Float 0 10
d Float 0 10
dc String 12 12
nm Float 0 10
dt Date 0 10
tm Time 0 10
ts DateTime 0 18
bo Boolean 0 5
bn Bytes 255 10
row: '' '' '' '' '' '' 0 0 '' 0 0.000000000 - 0.000000000 - -
row: 'ab' '' 'long' memo of 20000 '-5' '-2147483648' 1.5 -2.25 '12345678.9' -12345.678 39646.000000000 - 39646.750005787 - -
count 2
)"},
      {"postgresql", R"(driver: cursor 0, version 3 1, deletions seen 1, types 22, opened with cursor 0, blocks 0
c String 5 5
v String 10 10
lv Memo 0 10
tx Memo 0 10
si Smallint 0 10
i Integer 0 10
r Float 0 10
d Float 0 10
dc String 12 12
nm String 10 10
dt DateTime 0 18
tm Time 0 10
ts DateTime 0 18
bo String 5 5
bn Blob 0 10
u String 38 38
row: 'ab   ' '' 'long' memo of 20000 '-5' '-2147483648' 1.5 -2.25 '12345678.90' '-12345.678' 39646.000000000 - 39646.750005787 '1' - '{123E4567-E89B-42D3-A456-556642440000}'
row: '' '' '' '' '' '' 0 0 '' '' 0.000000000 - 0.000000000 '' - ''
count 2
)"},
      {"mariadb", R"(driver: cursor 0, version 3 1, deletions seen 0, types 43, opened with cursor 0, blocks 0
c String 5 5
v String 10 10
lv LongText 0 10
tx Memo 0 10
si Smallint 0 10
i Integer 0 10
r Float 0 10
d Float 0 10
dc String 12 12
nm String 10 10
dt DateTime 0 18
tm Time 0 10
ts DateTime 0 18
bo Smallint 0 10
bn VarBytes 32 10
u String 36 36
row: '' '' - '' '' '' 0 0 '' '' 0.000000000 - 0.000000000 '' - ''
row: 'ab' '' - memo of 20000 '-5' '-2147483648' 1.5 -2.25 '12345678.90' '-12345.678' 39646.000000000 - 39646.750005787 '1' - '123e4567-e89b-42d3-a456-556642440000'
count 2
)"},
  };
  return expected.at(kind);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriversTest, ::testing::Values("sqlite", "postgresql", "mariadb"));

}  // namespace
}  // namespace odbc2vok::source
