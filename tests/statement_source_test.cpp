#include "setup/statement_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace odbc2vok::setup {
namespace {

using testing_support::TempDir;

// The statement of [setup] SQL, or the whole text of the file SQLFile names,
// found beside the setup file (the test runs elsewhere), an editor's
// byte-order mark and the blanks and line breaks around it dropped.
TEST(StatementSourceTest, TheStatementComesFromSQLOrFromTheWholeFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("sql"));
  dir.Write("q.sql", "\xEF\xBB\xBFselect a,\r\n  b -- 'x'\r\nfrom t\r\n\r\n");
  dir.Write("sql/my query.sql", "\tselect 1\n");
  dir.Write("quoted.sql", "'a'");
  dir.Write("empty.sql", "");
  dir.Write("blank.sql", "\xEF\xBB\xBF \r\n\r\n");
  dir.Write("inner.sql", "select '\xEF\xBB\xBF'\n");
  const std::pair<std::string, std::string> cases[] = {
      {"SQL= select 1 \n", "select 1"},
      {"SQLFile=q.sql\n", "select a,\r\n  b -- 'x'\r\nfrom t"},
      {"SQLFile = \"sql/my query.sql\"\n", "select 1"},
      {"SQLFile=" + dir.File("q.sql") + "\n", "select a,\r\n  b -- 'x'\r\nfrom t"},
      {"SQLFile=quoted.sql\n", "'a'"},                // a file's quotes are its statement's
      {"SQLFile=inner.sql\n", "select '\xEF\xBB\xBF'"},  // only a leading mark goes
      {"SQLFile=empty.sql\n", ""},
      {"SQLFile=blank.sql\n", ""},
      // A key left blank gives no statement, so the other one serves.
      {"SQL=\nSQLFile=q.sql\n", "select a,\r\n  b -- 'x'\r\nfrom t"},
      {"SQL=select 2\nSQLFile=\n", "select 2"},
      {"dsn=x\n", ""},
  };
  for (const auto& [keys, expected] : cases) {
    const std::string setup = dir.Write("job.ini", "[setup]\n" + keys);
    std::string statement = "(unset)", refusal;
    EXPECT_TRUE(ReadStatement(setup, statement, refusal)) << keys << refusal;
    EXPECT_EQ(statement, expected) << keys;
  }
}

TEST(StatementSourceTest, RefusesBothKeysAndAFileItCannotRead) {
  TempDir dir;
  dir.Write("q.sql", "select 1");
  dir.Write("utf16.sql", std::string("\xFF\xFEs\0e\0l\0", 8));
  const std::pair<std::string, std::string> cases[] = {
      {"SQL=select 1\nSQLFile=q.sql\n", "Only one of SQL and SQLFile is allowed."},
      {"SQLFile=q.sql\nsql=select 1\n", "Only one of SQL and SQLFile is allowed."},
      {"SQLFile=missing.sql\n", "Cannot read SQLFile \"" + dir.File("missing.sql") + "\": No such file or directory"},
      {"SQLFile=.\n", "Cannot read SQLFile \"" + dir.File(".") + "\": Is a directory"},
      {"SQLFile=utf16.sql\n", "Cannot read SQLFile \"" + dir.File("utf16.sql") +
                                  "\": it holds a zero byte, which no statement text has (saved as UTF-16?)"},
  };
  for (const auto& [keys, expected] : cases) {
    const std::string setup = dir.Write("job.ini", "[setup]\n" + keys);
    std::string statement, refusal;
    EXPECT_FALSE(ReadStatement(setup, statement, refusal)) << keys;
    EXPECT_EQ(refusal, expected) << keys;
  }
}

// The values of [params] in file order, as the setup file's rules read a
// value: blanks around it and one pair of enclosing quotes dropped, the first
// of two keys that differ only in case counting; comments and other sections
// left out.
TEST(StatementSourceTest, ParameterValuesComeFromTheParamsSection) {
  TempDir dir;
  const std::pair<std::string, ParameterValues> cases[] = {
      {"[setup]\nSQL=select 1\n", {}},
      {"[params]\n", {}},
      {"[PARAMS]\r\ncust = O'Brien \r\nsince=2024-01-01\r\n",
       {{"cust", "O'Brien"}, {"since", "2024-01-01"}}},
      {"[params]\nq=x' OR '1'='1\nd=a; DROP TABLE t --\ne=\n; c=commented\n",
       {{"q", "x' OR '1'='1"}, {"d", "a; DROP TABLE t --"}, {"e", ""}}},
      {"[params]\nname=\" padded \"\nName=second\n[other]\nx=1\n", {{"name", " padded "}}},
  };
  for (const auto& [text, expected] : cases) {
    const std::string setup = dir.Write("job.ini", text);
    EXPECT_EQ(ReadParameterValues(setup), expected) << text;
  }
}

}  // namespace
}  // namespace odbc2vok::setup
