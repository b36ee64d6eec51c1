/*
 * Checks how a command line is taken apart: where the setup file is looked for, which argument
 * counts as a switch and what value it yields, and what trimming strips from text.
 */
#include "setup/command_line.h"

#include <gtest/gtest.h>

namespace odbc2vok::setup {
namespace {

// The program path is fixed, so the bare-name case expects that directory to hold no job.ini.
CommandLine Line(std::vector<std::string> arguments) {
  return CommandLine{"/opt/odbc2vok/bin/odbc2vok", std::move(arguments)};
}

TEST(CommandLineTest, SetupPathOfABareNameIsInTheProgramDirectoryWhereItIsThere) {
  const std::pair<const char*, const char*> cases[] = {
      {"job.ini", "./job.ini"},  // not beside the program: the current folder's
      {"/tmp/job.ini", "/tmp/job.ini"},
      {"sub/job.ini", "sub/job.ini"},
      {"./job.ini", "./job.ini"},
      {" /job.ini", " /job.ini"},
  };
  for (const auto& [argument, expected] : cases) {
    EXPECT_EQ(SetupPath(Line({argument})), expected) << argument;
  }
}

// The first matching argument wins, wherever it stands; the name ignores case, but the value keeps
// its own, so "-USER:Bob" gives "Bob".
TEST(CommandLineTest, SwitchRule) {
  struct Case {
    std::vector<std::string> arguments;
    const char* name;
    bool matched;
    const char* value;
  };
  const Case cases[] = {
      {{"job.ini", "-user:bob"}, "user:", true, "bob"},
      {{"job.ini", "-USER:Bob"}, "user:", true, "Bob"},
      {{"job.ini", "/pass:"}, "pass:", true, ""},
      {{"job.ini", "-user:first", "-user:second"}, "user:", true, "first"},
      {{"-user:x", "job.ini"}, "user:", true, "x"},
      {{"job.ini", "+user:x"}, "user:", false, "kept"},
      {{"job.ini", "-user"}, "user:", false, "kept"},
      {{"job.ini", "-username:x"}, "user:", false, "kept"},
      {{"job.ini"}, "pass:", false, "kept"},
  };
  for (const Case& c : cases) {
    // Preset so that a miss, which must leave it untouched, differs from "/pass:", which matches
    // and empties it.
    std::string value = "kept";
    EXPECT_EQ(SwitchValue(Line(c.arguments), c.name, "-/", true, value), c.matched) << c.arguments.back();
    EXPECT_EQ(value, c.value) << c.arguments.back();
  }
  std::string value = "kept";
  // With the flag false, case counts, so "-USER:x" no longer matches "user:".
  EXPECT_FALSE(SwitchValue(Line({"-USER:x"}), "user:", "-/", false, value));
}

TEST(CommandLineTest, TrimRemovesControlCharactersAndBlanks) {
  // Only the ends are stripped; the blanks inside "select 1" stay.
  EXPECT_EQ(Trim("\t\r\n select 1 \x01\x1f"), "select 1");
  EXPECT_EQ(Trim("   "), "");
}

}  // namespace
}  // namespace odbc2vok::setup
