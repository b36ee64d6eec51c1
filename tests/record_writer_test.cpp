#include "export/record_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "export/vok_file_writer.h"
#include "source/database.h"
#include "source/driver_text.h"
#include "source/session.h"
#include "support/fake_dm.h"
#include "support/temp_dir.h"

namespace odbc2vok::exporter {
namespace {

using ::testing::ThrowsMessage;

// The record count of a file is 32 bits wide: a row past the limit fails
// after the records before it, instead of the count wrapping. The limit is
// lowered here so that a few rows reach it; where the first row is past it,
// the file gets no header either. The records go to the file a batch at a
// time, as many as 64,001 bytes hold: wide ones fill a batch before the
// limit, so that the rows before it lie in two batches.
TEST(RecordWriterTest, ARowPastTheRecordCountsLimitFails) {
  const struct {
    const char* script;
    size_t rows, limit, record;  // the record: its marker and fields
    const char* last;            // the last record's fields, in part
  } cases[] = {
      {"column n 4 0\nrows 5 #\n", 5, 3, 12, " 3          "},
      {"column n 4 0\nrows 5 #\n", 5, 0, 12, nullptr},
      {"column n 4 0\ncolumn s 12 250\nrows 300 #|s#\n", 256, 250, 262, " 250        s250 "},
  };
  for (const auto& c : cases) {
    testing_support::FakeDriverManager fake;
    fake.Script(std::string(testing_support::kPlainDriver) + c.script);
    source::DatabaseLayer layer;
    source::Database database;
    database.SetDataSourceName("demo");
    database.SetLoginPrompt(nullptr);
    source::Query query(&database, "FResultQuery1");
    query.SetSQLText("select * from t");
    query.Describe();
    const RecordPlan plan = PlanRecord(query.Columns(), 1);
    query.Read(plan.reads);
    ASSERT_EQ(query.CurrentBlock().rows, c.rows) << c.script;
    ASSERT_EQ(plan.length + 1, c.record) << c.script;

    source::DriverText text(1252);
    testing_support::TempDir dir;
    {
      VokFileWriter file(dir.File("out.vok"));
      RecordWriter writer(plan, query, text, file, static_cast<int64_t>(c.limit));
      EXPECT_THAT([&] { writer.WriteRows(query.CurrentBlock(), c.rows); },
                  ThrowsMessage<std::exception>("The result has more than " + std::to_string(c.limit) +
                                                " rows, the most a Vok ISAM file's record count holds"))
          << c.script;
      ASSERT_TRUE(file.Flush());
    }
    const std::string bytes = dir.Read("out.vok");
    ASSERT_EQ(bytes.size(), c.limit == 0 ? 0 : 128 + c.limit * c.record) << c.script;
    if (c.limit > 0) {
      EXPECT_EQ(bytes.substr(128 + (c.limit - 1) * c.record, std::strlen(c.last)), c.last) << c.script;
    }
  }
  EXPECT_EQ(kMaxRecords, 2147483647);
}

// A memo is read only as far as its field can reach, but far enough that a
// value whose rest is blanks is no cut: in a code page of up to four bytes a
// character, ten characters are a field of forty bytes, which forty letters
// fill.
TEST(RecordWriterTest, AMemoIsReadFarEnoughToTellACutFromTrailingBlanks) {
  testing_support::FakeDriverManager fake;
  fake.Script(std::string(testing_support::kPlainDriver) +
              "column m -1 0\nrow \\R40x\\R200 \nrow \\R41x\n");
  source::DatabaseLayer layer;
  source::Database database;
  database.SetDataSourceName("demo");
  source::Query query(&database, "FResultQuery1");
  query.SetSQLText("select m from t");
  query.Describe();
  const RecordPlan plan = PlanRecord(query.Columns(), 4, {false, 10});
  ASSERT_EQ(plan.length, 40u);
  query.Read(plan.reads);
  ASSERT_EQ(query.CurrentBlock().rows, 2u);

  source::DriverText text(65001);
  testing_support::TempDir dir;
  VokFileWriter file(dir.File("out.vok"));
  RecordWriter writer(plan, query, text, file);
  writer.WriteRows(query.CurrentBlock(), 2);
  EXPECT_EQ(writer.Cuts(), std::vector<int64_t>{1}) << "only the value with a forty-first letter is cut";
  ASSERT_TRUE(file.Flush());
  const std::string records = dir.Read("out.vok").substr(128);
  EXPECT_EQ(records, " " + std::string(40, 'x') + " " + std::string(40, 'x'));
}

// The plan alone decides which columns are read, before any is bound: those
// with a field of a class the file holds, up to the record's cut-off. Every
// other column is named as omitted and has no values to read.
TEST(RecordWriterTest, ThePlanDecidesWhichColumnsAreRead) {
  using source::FieldType;
  auto column = [](const char* name, bool has_field, FieldType type, int width) {
    source::DescribedColumn c;
    c.name = name;
    c.has_field = has_field;
    c.type = type;
    c.display_width = width;
    return c;
  };
  const std::vector<source::DescribedColumn> columns = {
      column("id", true, FieldType::kInteger, 11),   column("big", false, FieldType::kUnknown, 0),
      column("doc", true, FieldType::kBlob, 10),     column("name", true, FieldType::kString, 1000),
      column("memo", true, FieldType::kMemo, 10),    column("wide", true, FieldType::kString, 500),
      column("late", true, FieldType::kString, 1),
  };
  const RecordPlan plan = PlanRecord(columns, 2);
  EXPECT_EQ(plan.reads.columns, (std::vector<bool>{true, false, false, true, true, true, false}));
  EXPECT_EQ(plan.omitted, (std::vector<std::string>{"big", "doc", "late"}));
  EXPECT_EQ(plan.length, 11u + 0 + 2000 + 20 + 1000);
  EXPECT_EQ(plan.reads.long_data.memo_field_bytes, 20u) << "ten characters of two bytes";

  // The query binds what the plan reads and nothing else.
  testing_support::FakeDriverManager fake;
  fake.Script(std::string(testing_support::kPlainDriver) + "column n 4 0\ncolumn doc -4 0\nrow 1|\\R10b\n");
  source::DatabaseLayer layer;
  source::Database database;
  database.SetDataSourceName("demo");
  database.SetLoginPrompt(nullptr);
  source::Query query(&database, "FResultQuery1");
  query.SetSQLText("select n, doc from t");
  query.Describe();
  EXPECT_THROW(query.Read(source::ColumnReads{{true}, {}}), std::exception) << "one entry a column";
  query.Describe();
  const RecordPlan read = PlanRecord(query.Columns(), 1);
  query.Read(read.reads);
  EXPECT_NO_THROW(query.Values(0));
  EXPECT_THROW(query.Values(1), std::exception);
  EXPECT_EQ(fake.Log().find("SQLGetData(stmt2,2,"), std::string::npos);
}

}  // namespace
}  // namespace odbc2vok::exporter
