/*
 * Checks how settings are read from and written to INI-style setup files. The tests put real files
 * in a temporary directory, call the read and write functions on them, and compare the bytes left
 * on disk, so that line endings, encoding and neighbouring sections count as well as the value.
 * Reads fall back to a default, while refused writes throw. The code page for values in UTF-16
 * files is state kept between calls, so a test that changes it has to set it back.
 */
#include "setup/setup_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/convert.h"
#include "common/exceptions.h"
#include "platform/profile.h"
#include "support/temp_dir.h"

namespace odbc2vok::setup {
namespace {

using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using testing_support::TempDir;

TEST(SetupFileTest, ReadFlagTakesWholeNumbersOnly) {
  TempDir dir;
  // Decimal and hexadecimal (0x or $) numbers count, with a sign allowed, and a nonzero one is
  // true. 2147483648 is one more than 32 bits signed can hold, so it is no number, while
  // -2147483648 just fits.
  const std::pair<const char*, bool> cases[] = {
      {"1", true}, {"-1", true}, {"0x10", true}, {"$10", true}, {"+7", true}, {"0", false},
      {"yes", false}, {"true", false}, {"", false}, {"2147483648", false}, {"-2147483648", true},
      {"0x", false}, {"1.0", false},
  };
  for (const auto& [value, expected] : cases) {
    std::string file = dir.Write("flags.ini", std::string("[setup]\nprompt=") + value + "\n");
    EXPECT_EQ(ReadFlag(file, "setup", "prompt", false), expected) << value;
  }
  // With false as the default, a zero and a non-number look alike; a default of true shows that
  // the text was rejected rather than read as zero.
  std::string file = dir.Write("flags.ini", "[setup]\nprompt=maybe\n");
  EXPECT_TRUE(ReadFlag(file, "setup", "prompt", true)) << "a non-number leaves the default";
  EXPECT_TRUE(ReadFlag(dir.File("missing.ini"), "setup", "prompt", true));
}

TEST(SetupFileTest, IntegerConversion) {
  int32_t n = 0;
  // The sign stands before the hexadecimal prefix, and the result is one above the smallest 32-bit
  // value.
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
  // A key that is present but blank gives the empty string; the default serves only for a key that
  // is absent, as the next check shows.
  EXPECT_EQ(ReadText(file, "setup", "dsn", "default"), "");
  EXPECT_EQ(ReadText(file, "setup", "user", "fallback"), "fallback");
}

TEST(SetupFileTest, WritesInPlaceAndKeepsPermissions) {
  TempDir dir;
  std::string file = dir.Write("job.ini", "; caller's notes\r\n[setup]\r\nSQL=select 1\r\n");
  // The mode is set explicitly so that the umask of the test run does not matter.
  chmod(file.c_str(), 0640);
  // The file has no such section yet, so this write appends it, using the CR LF line ends the file
  // already has. The next write must find that section and add to it.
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
  // The key form comes twice in different case, so the later value wins. Error replaces an old
  // text with an empty one, and types is new to the section.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"form", "form C 10"}, {"Error", ""}, {"types", "TEXT"}, {"FORM", "form N 11"}, {"fields", "a b"}};
  const char* start = "[setup]\r\nSQL=select 1\r\n[DATA]\r\nerror=old\r\nfields=x\r\n[other]\r\nform=keep\r\n";
  TempDir dir;
  std::string one_by_one = dir.Write("one.ini", start);
  for (const auto& [key, value] : values) WriteText(one_by_one, "data", key, value);
  std::string at_once = dir.Write("all.ini", start);
  WriteTexts(at_once, "data", values);
  EXPECT_EQ(dir.Read("all.ini"), dir.Read("one.ini"));
  // Equal files could both be wrong, so one value is also checked by itself. The form key of the
  // other section must not be taken for this one.
  EXPECT_EQ(ReadText(at_once, "data", "form", ""), "form N 11");
}

// Every value the job writes stays on its key's line: a line break or other
// control character in a name or a message is a blank there.
TEST(SetupFileTest, AValueNeverAddsALineOrSection) {
  TempDir dir;
  const std::string file = dir.Write("job.ini", "[setup]\r\nSQL=select 1\r\n[data]\r\n[other]\r\nx=1\r\n");
  // CR and LF are blanked one by one, so the first value gets two blanks before its bracket. The
  // new keys go at the end of their own section, ahead of the next one, and not at the end of the
  // file.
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
  // lstat looks at the link itself, where stat would follow it; a write that replaced the link
  // with a plain file would fail here.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(SetupFileTest, RefusedWritesSayUnableToWrite) {
  TempDir dir;
  std::string missing_dir = dir.File("no/such/dir/job.ini");
  // The whole message is compared, including the system's reason after the path.
  EXPECT_THAT([&] { WriteText(missing_dir, "data", "Error", "x"); },
              ThrowsMessage<ProfileWriteError>(StrEq("Unable to write to " + missing_dir +
                                                    ". No such file or directory")));
  EXPECT_THAT([&] { WriteText(dir.path(), "data", "Error", "x"); },
              ThrowsMessage<ProfileWriteError>(StrEq("Unable to write to " + dir.path() + ". Is a directory")));
}

// |text| in UTF-16 with its byte-order mark, in either byte order.
std::string Utf16(std::u16string_view text, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    // The braces build a string of exactly two bytes, so a zero byte is kept: the letter A becomes
    // 41 00 in little-endian order. A character outside the basic plane arrives as two units,
    // which are written in turn.
    out += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

// A file in UTF-16 is read and written in UTF-16: values pass in and out in
// the job's code page, and a write leaves every other character as it was,
// those the code page lacks too.
TEST(SetupFileTest, AFileInUtf16IsReadAndWrittenInUtf16) {
  TempDir dir;
  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    const std::u16string before = u"[setup]\r\nSQL=select 'Z\u00FCrich' -- \u6771\U0001F600\r\n";
    const std::string file = dir.Write("job.ini", Utf16(before, big_endian));
    // Windows-1252 has the u with diaeresis as the byte FC. It lacks the last two characters, and
    // each becomes one question mark, even the one that takes two UTF-16 units.
    EXPECT_EQ(ReadText(file, "setup", "SQL", ""), "select 'Z\xFCrich' -- ??");
    EXPECT_TRUE(KeyPresent(file, "SETUP", "sql"));

    const std::string after = Utf16(before + u"[data]\r\nError=Stra\u00DFe\r\n", big_endian);
    // The literal is split after DF because a hexadecimal escape would otherwise take in the
    // letter e.
    EXPECT_EQ(platform::ProfileRender(file, "data", {{"Error", "Stra\xDF" "e"}}), after);
    EXPECT_EQ(dir.Read("job.ini"), Utf16(before, big_endian)) << "a render writes nothing";
    WriteText(file, "data", "Error", "Stra\xDF" "e");
    EXPECT_EQ(dir.Read("job.ini"), after);

    // In UTF-8, every character comes through.
    platform::SetProfileCodePage(65001);
    EXPECT_EQ(ReadText(file, "setup", "SQL", ""), "select 'Z\xC3\xBCrich' -- \xE6\x9D\xB1\xF0\x9F\x98\x80");
    WriteText(file, "data", "Error", "\xE6\x9D\xB1");
    EXPECT_EQ(dir.Read("job.ini"), Utf16(before + u"[data]\r\nError=\u6771\r\n", big_endian));
    // The next pass of the loop expects the bytes of Windows-1252 again, as do later reads in this
    // process.
    platform::SetProfileCodePage(1252);
  }
}

// A file in bytes stays bytes, a UTF-8 one with its mark included: nothing
// is converted.
TEST(SetupFileTest, AFileInBytesIsWrittenAsItStands) {
  TempDir dir;
  const std::string before = "\xEF\xBB\xBF[setup]\nSQL=select 'Z\xC3\xBCrich'\n";
  const std::string file = dir.Write("job.ini", before);
  EXPECT_EQ(ReadText(file, "setup", "SQL", ""), "select 'Z\xC3\xBCrich'");
  // The new value goes in as the single byte DF, although the rest of the file is UTF-8: the bytes
  // are neither checked nor converted.
  WriteText(file, "data", "Error", "Stra\xDF" "e");
  EXPECT_EQ(dir.Read("job.ini"), before + "[data]\nError=Stra\xDF" "e\n");
}

TEST(SetupFileTest, ABareNameLandsInTheWindowsDirectory) {
  TempDir dir;
  // A file name without a directory is looked up under WINDIR, so pointing it at the temporary
  // directory keeps the test's output there.
  setenv("WINDIR", dir.path().c_str(), 1);
  WriteText(kFallbackErrorFile, "Info", "Error", "first");
  WriteText(kFallbackErrorFile, "Info", "Error", "second");
  EXPECT_EQ(dir.Read("Quillex.dta"), "[Info]\nError=second\n");
  EXPECT_EQ(ReadText(kFallbackErrorFile, "info", "error", ""), "second");
  unsetenv("WINDIR");
}

}  // namespace
}  // namespace odbc2vok::setup
