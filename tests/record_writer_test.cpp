#include "export/record_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/stream.h"
#include "export/write_filter.h"
#include "source/database.h"
#include "source/driver_text.h"
#include "source/session.h"
#include "support/fake_dm.h"

namespace odbc2vok::exporter {
namespace {

using ::testing::ThrowsMessage;

class MemoryStream final : public Stream {
 public:
  size_t Write(const void* buffer, size_t count) override {
    bytes.append(static_cast<const char*>(buffer), count);
    return count;
  }
  std::string bytes;
};

// The record count of a file is 32 bits wide: a row past the limit fails
// after the records before it, instead of the count wrapping. The limit is
// lowered here so that a few rows reach it.
TEST(RecordWriterTest, ARowPastTheRecordCountsLimitFails) {
  testing_support::FakeDriverManager fake;
  fake.Script(std::string(testing_support::kPlainDriver) + "column n 4 0\nrows 5 #\n");
  source::DatabaseLayer layer;
  source::Database database;
  database.SetDataSourceName("demo");
  database.SetLoginPrompt(false);
  source::Query query(&database, "FResultQuery1");
  query.SetSQLText("select n from t");
  query.Open();
  ASSERT_EQ(query.CurrentBlock().rows, 5u);

  const RecordPlan plan = PlanRecord(query, 1);
  source::DriverText text(1252);
  MemoryStream file;
  {
    WriteFilter filter(&file);
    RecordWriter writer(plan, text, filter, 3);
    EXPECT_THAT([&] { writer.WriteRows(query.CurrentBlock(), 5); },
                ThrowsMessage<std::exception>(
                    "The result has more than 3 rows, the most a Vok ISAM file's record count holds"));
  }
  EXPECT_EQ(file.bytes.size(), 128u + 3 * 12);
  EXPECT_EQ(file.bytes.substr(128 + 2 * 12), " 3          ");
  EXPECT_EQ(kMaxRecords, 2147483647);
}

}  // namespace
}  // namespace odbc2vok::exporter
