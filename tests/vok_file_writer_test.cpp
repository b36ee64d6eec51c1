#include "export/vok_file_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "vokcat/vok_reader.h"

namespace odbc2vok::exporter {
namespace {

using ::testing::ThrowsMessage;

// What the writer makes, the reader accepts: the header, the records behind
// their markers and the count; and a result without rows as the count alone.
TEST(VokFileWriterTest, TheReaderTakesWhatTheWriterMakes) {
  testing_support::TempDir dir;
  {
    VokFileWriter file(dir.File("rows.vok"));
    for (const char* body : {"abc", "def"}) {
      std::string record = std::string(" ") + body;
      file.Append(record.data(), 1, 3);
    }
    ASSERT_TRUE(file.Flush());
    file.Finish(2);
  }
  const vokcat::VokFile rows = vokcat::CheckFile(dir.Read("rows.vok"));
  EXPECT_EQ(rows.record_count, 2);
  EXPECT_EQ(rows.record_length, 3u);
  EXPECT_EQ(rows.Record(1), "def");

  {
    VokFileWriter file(dir.File("empty.vok"));
    file.Finish(0);
  }
  EXPECT_EQ(dir.Read("empty.vok"), std::string(4, '\0'));
  EXPECT_EQ(vokcat::CheckFile(dir.Read("empty.vok")).record_count, 0);
}

TEST(VokFileWriterTest, ARecordLongerThanAHeaderTellsIsRefusedBeforeAnyByte) {
  testing_support::TempDir dir;
  VokFileWriter file(dir.File("wide.vok"));
  std::string record(1 + 65536, 'x');
  EXPECT_THAT([&] { file.Append(record.data(), 1, 65536); },
              ThrowsMessage<std::exception>("Record length 65536 exceeds the 65535 bytes a Vok ISAM record can hold"));
  ASSERT_TRUE(file.Flush());
  EXPECT_EQ(dir.Read("wide.vok"), "");
}

}  // namespace
}  // namespace odbc2vok::exporter
