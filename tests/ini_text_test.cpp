#include "common/ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/exceptions.h"

namespace odbc2vok::ini {
namespace {

struct ReadCase {
  const char* text;
  const char* section;
  const char* key;
  std::optional<std::string> expected;
};

TEST(IniTextTest, ReadsValuesByTheProfileRules) {
  const ReadCase cases[] = {
      {"[setup]\ndsn=demo\n", "setup", "dsn", "demo"},
      {"[SETUP]\nDsn=demo\n", "setup", "dsn", "demo"},                       // case
      {"  [ setup ]  \n  dsn  =  demo  \n", "setup", "dsn", "demo"},         // blanks
      {"[setup]\ndsn=\"a b \"\n", "setup", "dsn", "a b "},                   // double quotes
      {"[setup]\ndsn='x'\n", "setup", "dsn", "x"},                           // single quotes
      {"[setup]\ndsn='x\"\n", "setup", "dsn", "'x\""},                       // unmatched
      {"[setup]\ndsn=\"\"x\"\"\n", "setup", "dsn", "\"x\""},                 // one pair only
      {"[setup]\ndsn=\n", "setup", "dsn", ""},
      {"[setup]\ndsn=a=b\n", "setup", "dsn", "a=b"},
      {"[setup]\n;dsn=hidden\n", "setup", "dsn", std::nullopt},               // comment
      {"[setup]\ndsn\n", "setup", "dsn", std::nullopt},                       // no "="
      {"dsn=outside\n[setup]\n", "setup", "dsn", std::nullopt},               // outside any section
      {"[setup]\ndsn=first\ndsn=second\n", "setup", "dsn", "first"},          // first key wins
      {"[setup]\ndsn=one\n[setup]\ndsn=two\n", "setup", "dsn", "one"},        // first section wins
      {"[setup]\r\ndsn=crlf\r\nSQL=x\r\n", "setup", "dsn", "crlf"},
      {"[setup]\rdsn=cr\rSQL=x\r", "setup", "SQL", "x"},                     // CR-only lines
      {"[other]\ndsn=x\n", "setup", "dsn", std::nullopt},
      {"[setup]\ndsn=x", "setup", "dsn", "x"},                               // no final line end
      {"", "setup", "dsn", std::nullopt},
      {"\x01\xff\xfe[\x00garbage", "setup", "dsn", std::nullopt},
      // A UTF-8 byte-order mark, as editors write it, in front of the first
      // line only; anywhere else its bytes are part of the line.
      {"\xEF\xBB\xBF[setup]\r\ndsn=demo\r\n", "setup", "dsn", "demo"},
      {"\xEF\xBB\xBF  [setup]\ndsn=demo\n", "setup", "dsn", "demo"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF[setup]\ndsn=demo\n", "setup", "dsn", std::nullopt},
      {"[setup]\n\xEF\xBB\xBF" "dsn=demo\n", "setup", "dsn", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(ReadValue(c.text, c.section, c.key), c.expected) << "text: " << c.text;
    EXPECT_EQ(KeyPresent(c.text, c.section, c.key), c.expected.has_value()) << "text: " << c.text;
  }
}

TEST(IniTextTest, CutsLongValuesAt65536Characters) {
  std::string text = "[setup]\nSQL=" + std::string(70000, 'x') + "\n";
  EXPECT_EQ(ReadValue(text, "setup", "SQL")->size(), kMaxValueLength);
}

TEST(IniTextTest, KeyNamesThatDoNotFitTheKeyListCountAsAbsent) {
  // 16383 bytes of list room: 1023 names of 15 characters plus their zeros fill 16368.
  std::string text = "[s]\n";
  for (int i = 0; i < 1023; ++i) text += "k" + std::string(10, 'a') + std::to_string(1000 + i) + "=1\n";
  EXPECT_TRUE(KeyPresent(text + "last=1\n", "s", "last"));  // 16368 + 5 fits
  EXPECT_FALSE(KeyPresent(text + "lastkeyname1234=1\n", "s", "lastkeyname1234"));  // 16368 + 16 does not
  EXPECT_TRUE(KeyPresent(text + "lastkeyname123=1\n", "s", "lastkeyname123"));  // exactly 16383
}

struct WriteCase {
  const char* before;
  const char* section;
  const char* key;
  const char* value;
  const char* after;
};

TEST(IniTextTest, WritesOneKeyAndKeepsEveryOtherLine) {
  const WriteCase cases[] = {
      {"", "data", "Error", "x", "[data]\nError=x\n"},
      {"[data]\nError=old\n", "data", "Error", "new", "[data]\nError=new\n"},
      {"[DATA]\n  error = old ; not a comment\n", "data", "Error", "new", "[DATA]\nerror=new\n"},
      {"[data]\r\nA=1\r\n\r\n; note\r\n[next]\r\n", "data", "B", "2",
       "[data]\r\nA=1\r\nB=2\r\n\r\n; note\r\n[next]\r\n"},
      {"[data]\n[next]\nx=1\n", "data", "B", "2", "[data]\nB=2\n[next]\nx=1\n"},
      {"[setup]\nSQL=x", "data", "Error", "e", "[setup]\nSQL=x\n[data]\nError=e\n"},
      {"[setup]\rSQL=x\r", "data", "Error", "e", "[setup]\rSQL=x\r[data]\rError=e\r"},
      {"[data]\nA=1", "data", "B", "2", "[data]\nA=1\nB=2\n"},
      {"[data]\nA=1\nA=2\n", "data", "a", "3", "[data]\nA=3\nA=2\n"},
      {"junk without equals\n\x01\x02\n[data]\nA=1\n", "data", "A", "z",
       "junk without equals\n\x01\x02\n[data]\nA=z\n"},
      // The byte-order mark stays in front, whichever line changes.
      {"\xEF\xBB\xBF[setup]\r\nSQL=x\r\n", "data", "Error", "e", "\xEF\xBB\xBF[setup]\r\nSQL=x\r\n[data]\r\nError=e\r\n"},
      {"\xEF\xBB\xBF[data]\nA=1\n", "data", "A", "2", "\xEF\xBB\xBF[data]\nA=2\n"},
      {"\xEF\xBB\xBF", "data", "Error", "e", "\xEF\xBB\xBF[data]\nError=e\n"},
  };
  for (const WriteCase& c : cases) {
    EXPECT_EQ(WriteValue(c.before, c.section, c.key, c.value), c.after) << "before: " << c.before;
  }
}

// A value with a line break would put its rest on lines of its own, where
// a reader finds keys and sections the writer never set: it is refused.
TEST(IniTextTest, RefusesAValueHoldingALineBreak) {
  for (const char* value : {"qty\r\n[setup]", "x\nError=injected", "a\r", "\n"}) {
    EXPECT_THROW(WriteValue("[data]\nfields=a\n", "data", "fields", value), ProfileWriteError) << value;
  }
  // Other control characters make no line.
  EXPECT_EQ(WriteValue("", "data", "Error", "a\tb\x01"), "[data]\nError=a\tb\x01\n");
}

}  // namespace
}  // namespace odbc2vok::ini
