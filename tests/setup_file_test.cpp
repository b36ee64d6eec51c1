#include "setup/setup_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/convert.h"
#include "common/exceptions.h"
#include "support/temp_dir.h"

namespace odbc2vok::setup {
namespace {

using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using testing_support::TempDir;

TEST(SetupFileTest, ReadFlagTakesWholeNumbersOnly) {
  TempDir dir;
  const std::pair<const char*, bool> cases[] = {
      {"1", true}, {"-1", true}, {"0x10", true}, {"$10", true}, {"+7", true}, {"0", false},
      {"yes", false}, {"true", false}, {"", false}, {"2147483648", false}, {"-2147483648", true},
      {"0x", false}, {"1.0", false},
  };
  for (const auto& [value, expected] : cases) {
    std::string file = dir.Write("flags.ini", std::string("[setup]\nprompt=") + value + "\n");
    EXPECT_EQ(ReadFlag(file, "setup", "prompt", false), expected) << value;
  }
  std::string file = dir.Write("flags.ini", "[setup]\nprompt=maybe\n");
  EXPECT_TRUE(ReadFlag(file, "setup", "prompt", true)) << "a non-number leaves the default";
  EXPECT_TRUE(ReadFlag(dir.File("missing.ini"), "setup", "prompt", true));
}

TEST(SetupFileTest, IntegerConversion) {
  int32_t n = 0;
  EXPECT_TRUE(TryStrToInt("-0x7FFFFFFF", n));
  EXPECT_EQ(n, -2147483647);
  EXPECT_FALSE(TryStrToInt("12a", n));
  EXPECT_FALSE(TryStrToInt("", n));
  EXPECT_FALSE(TryStrToInt("-", n));
}

TEST(SetupFileTest, ReadsNeverFail) {
  TempDir dir;
  EXPECT_FALSE(KeyPresent(dir.path(), "setup", "dsn"));  // a directory
  EXPECT_EQ(ReadText(dir.File("none.ini"), "setup", "dsn", "default"), "default");
  std::string file = dir.Write("job.ini", "[setup]\ndsn=\n");
  EXPECT_TRUE(KeyPresent(file, "SETUP", "DSN"));
  EXPECT_EQ(ReadText(file, "setup", "dsn", "default"), "");
  EXPECT_EQ(ReadText(file, "setup", "user", "fallback"), "fallback");
}

TEST(SetupFileTest, WritesInPlaceAndKeepsPermissions) {
  TempDir dir;
  std::string file = dir.Write("job.ini", "; caller's notes\r\n[setup]\r\nSQL=select 1\r\n");
  chmod(file.c_str(), 0640);
  WriteText(file, "data", "Error", "boom");
  WriteTexts(file, "data", {{"formfieldcount", "-12"}});
  EXPECT_EQ(dir.Read("job.ini"),
            "; caller's notes\r\n[setup]\r\nSQL=select 1\r\n[data]\r\nError=boom\r\nformfieldcount=-12\r\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Several keys at once leave the file as the single writes in turn would:
// present keys replaced in place, any case of a name, a key given twice.
TEST(SetupFileTest, SeveralKeysAtOnceAsSingleWritesInTurn) {
  const std::vector<std::pair<std::string, std::string>> values = {
      {"form", "form C 10"}, {"Error", ""}, {"types", "TEXT"}, {"FORM", "form N 11"}, {"fields", "a b"}};
  const char* start = "[setup]\r\nSQL=select 1\r\n[DATA]\r\nerror=old\r\nfields=x\r\n[other]\r\nform=keep\r\n";
  TempDir dir;
  std::string one_by_one = dir.Write("one.ini", start);
  for (const auto& [key, value] : values) WriteText(one_by_one, "data", key, value);
  std::string at_once = dir.Write("all.ini", start);
  WriteTexts(at_once, "data", values);
  EXPECT_EQ(dir.Read("all.ini"), dir.Read("one.ini"));
  EXPECT_EQ(ReadText(at_once, "data", "form", ""), "form N 11");
}

// Every value the job writes stays on its key's line: a line break or other
// control character in a name or a message is a blank there.
TEST(SetupFileTest, AValueNeverAddsALineOrSection) {
  TempDir dir;
  const std::string file = dir.Write("job.ini", "[setup]\r\nSQL=select 1\r\n[data]\r\n[other]\r\nx=1\r\n");
  WriteTexts(file, "data", {{"fields", "qty\r\n[setup]"}, {"Error", "a\nError=injected\tb\x1b"}});
  EXPECT_EQ(dir.Read("job.ini"),
            "[setup]\r\nSQL=select 1\r\n[data]\r\nfields=qty  [setup]\r\nError=a Error=injected b \r\n"
            "[other]\r\nx=1\r\n");
}

TEST(SetupFileTest, WritesThroughASymbolicLink) {
  TempDir dir;
  std::string target = dir.Write("real.ini", "[setup]\n");
  std::string link = dir.File("link.ini");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  WriteText(link, "data", "Error", "x");
  EXPECT_EQ(dir.Read("real.ini"), "[setup]\n[data]\nError=x\n");
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(SetupFileTest, RefusedWritesSayUnableToWrite) {
  TempDir dir;
  std::string missing_dir = dir.File("no/such/dir/job.ini");
  EXPECT_THAT([&] { WriteText(missing_dir, "data", "Error", "x"); },
              ThrowsMessage<ProfileWriteError>(StrEq("Unable to write to " + missing_dir)));
  EXPECT_THROW(WriteText(dir.path(), "data", "Error", "x"), ProfileWriteError);  // a directory
}

TEST(SetupFileTest, ABareNameLandsInTheWindowsDirectory) {
  TempDir dir;
  setenv("WINDIR", dir.path().c_str(), 1);
  WriteText(kFallbackErrorFile, "Info", "Error", "first");
  WriteText(kFallbackErrorFile, "Info", "Error", "second");
  EXPECT_EQ(dir.Read("Quillex.dta"), "[Info]\nError=second\n");
  EXPECT_EQ(ReadText(kFallbackErrorFile, "info", "error", ""), "second");
  unsetenv("WINDIR");
}

}  // namespace
}  // namespace odbc2vok::setup
