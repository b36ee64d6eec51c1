// vokcat run as a person or a script runs it, on a small file written byte by
// byte: every output form, and the command lines it must refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/env.h"
#include "support/temp_dir.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// NAME C 10, QTY N 11, PRICE PD 8.5, BORN as a day number in C 6: 35 bytes.
// The second record holds the NULLs (a blank integer, the day -1) and a name
// with a line break, a tab and a backslash; the third a name in code page
// 1252 that is not ASCII.
std::string Fixture() {
  // The packed prices carry an explicit length because they hold NUL bytes, at which a plain
  // literal would end. Their last half byte is the sign, F for plus and D for minus, and the five
  // digits before it are the decimals: 01 50 00 0F is 1.50000.
  const std::string records[] = {
      std::string("Say \"hi\"  3          ") + std::string("\x00\x00\x00\x00\x01\x50\x00\x0F", 8) + " 39645",
      std::string("a\r\nb\tc\\d  ") + std::string(11, ' ') + std::string("\x00\x00\x00\x00\x00\x00\x00\x0F", 8) +
          "    -1",
      std::string("Zo\xEB       -5         ") + std::string("\x00\x00\x00\x00\x19\x98\x99\x9D", 8) + "     1",
  };
  std::string header(128, '\0');
  // Count and record length are stored low byte first, so 3 and 35 need one byte each and the
  // others stay zero. The length leaves out the marker blank put before each record. Bytes 4, 8
  // and 11 are constants that the reader checks.
  header[0] = 3, header[4] = 1, header[8] = 4, header[9] = 35, header[11] = static_cast<char>(128);
  std::string file = header;
  for (const std::string& record : records) file += " " + record;
  return file;
}

// The DAYS type makes a date of BORN's six characters, and the code page turns the byte EB into a
// UTF-8 letter. In cform, POS 30 skips QTY and PRICE, which take 11 to 29; in xform, POS 11 skips
// NAME.
constexpr const char* kSetup =
    "[data]\n"
    "formfieldcount=4\n"
    "form=form C 10,N 11,PD 8.5,C 6\n"
    "types=TEXT,INTEGER,FLOAT,DAYS\n"
    "fields=NAME,QTY,PRICE,BORN\n"
    "cformfieldcount=2\n"
    "cform=form C 10,POS 30,C 6\n"
    "cfields=NAME,BORN\n"
    "xformfieldcount=2\n"
    "xform=form POS 11,N 11,PD 8.5\n"
    "xfields=QTY,PRICE\n"
    "codepage=1252\n";

// Googletest builds a new fixture object for each test, which writes its own job.ini and out.vok.
class VokcatTest : public ::testing::Test {
 protected:
  VokcatTest() {
    dir_.Write("job.ini", kSetup);
    dir_.Write("out.vok", Fixture());
    // Running in this directory lets the tests pass bare file names, which the expected messages
    // repeat.
    options_.directory = dir_.path();
  }

  RunResult Vokcat(const std::vector<std::string>& arguments) {
    return testing_support::Run(VOKCAT_PROGRAM, arguments, options_);
  }

  TempDir dir_;
  RunOptions options_;
};

TEST_F(VokcatTest, PrintsEveryForm) {
  // The awkward name shows how the forms differ. The table escapes it to 12 characters, which push
  // the line past the 10 of the column instead of being cut; CSV keeps the line break inside
  // quotes and doubles quotes; TSV puts a blank for each of CR, LF and tab. The table pads by
  // characters, not bytes: the name ending in C3 AB counts as three. A NULL is empty except in
  // JSON, where it is null.
  const struct {
    std::vector<std::string> arguments;
    std::string out;
  } cases[] = {
      {{"--setup", "job.ini", "out.vok"},
       "NAME       | QTY         | PRICE             | BORN\n"
       "Say \"hi\"   | 3           | 1.50000           | 2008-07-17\n"
       "a\\r\\nb\\tc\\\\d |             | 0.00000           |\n"
       "Zo\xC3\xAB        | -5          | -19.98999         | 1900-01-01\n"
       "(3 records)\n"},
      {{"--setup", "job.ini", "--csv", "out.vok"},
       "NAME,QTY,PRICE,BORN\n"
       "\"Say \"\"hi\"\"\",3,1.50000,2008-07-17\n"
       "\"a\r\nb\tc\\d\",,0.00000,\n"
       "Zo\xC3\xAB,-5,-19.98999,1900-01-01\n"},
      {{"--setup", "job.ini", "--tsv", "out.vok"},
       "NAME\tQTY\tPRICE\tBORN\n"
       "Say \"hi\"\t3\t1.50000\t2008-07-17\n"
       "a  b c\\d\t\t0.00000\t\n"
       "Zo\xC3\xAB\t-5\t-19.98999\t1900-01-01\n"},
      {{"--setup", "job.ini", "--json", "out.vok"},
       "{\"NAME\":\"Say \\\"hi\\\"\",\"QTY\":3,\"PRICE\":1.50000,\"BORN\":\"2008-07-17\"}\n"
       "{\"NAME\":\"a\\r\\nb\\tc\\\\d\",\"QTY\":null,\"PRICE\":0.00000,\"BORN\":null}\n"
       "{\"NAME\":\"Zo\xC3\xAB\",\"QTY\":-5,\"PRICE\":-19.98999,\"BORN\":\"1900-01-01\"}\n"},
      // A bare form knows no names and no dates.
      {{"--json", "--form", "C 10,N 11,PD 8.5,C 6", "--codepage", "1252", "out.vok"},
       "{\"F1\":\"Say \\\"hi\\\"\",\"F2\":3,\"F3\":1.50000,\"F4\":\" 39645\"}\n"
       "{\"F1\":\"a\\r\\nb\\tc\\\\d\",\"F2\":null,\"F3\":0.00000,\"F4\":\"    -1\"}\n"
       "{\"F1\":\"Zo\xC3\xAB\",\"F2\":-5,\"F3\":-19.98999,\"F4\":\"     1\"}\n"},
  };
  for (const auto& c : cases) {
    std::string command_line;
    for (const std::string& argument : c.arguments) command_line += " " + argument;
    SCOPED_TRACE(command_line);
    RunResult shown = Vokcat(c.arguments);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, c.out);
    EXPECT_EQ(shown.err, "");
  }
}

// What a JSON reader makes of the lines: every one an object, of the types
// the fields promise.
TEST_F(VokcatTest, JsonLinesReadBackWithAJsonParser) {
  RunResult shown = Vokcat({"--json", "--setup", "job.ini", "out.vok"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  RunOptions parse;
  parse.input = shown.out;
  // Strict decoding fails on output that is not UTF-8. Splitting leaves an empty piece after the
  // last newline, which [:-1] drops; were that newline missing, the third record would be dropped
  // instead and the comparison below would fail.
  RunResult parsed = testing_support::Run(
      "/usr/bin/python3",
      {"-c",
       "import json, sys\n"
       "for line in sys.stdin.buffer.read().decode('utf-8', 'strict').split('\\n')[:-1]:\n"
       "    record = json.loads(line)\n"
       "    assert isinstance(record, dict)\n"
       "    print(json.dumps(record))\n"},
      parse);
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  // Python writes the parsed values anew, so 1.50000 becomes 1.5 and the letter beyond ASCII an
  // escape: values are compared here, not spelling.
  EXPECT_EQ(parsed.out,
            "{\"NAME\": \"Say \\\"hi\\\"\", \"QTY\": 3, \"PRICE\": 1.5, \"BORN\": \"2008-07-17\"}\n"
            "{\"NAME\": \"a\\r\\nb\\tc\\\\d\", \"QTY\": null, \"PRICE\": 0.0, \"BORN\": null}\n"
            "{\"NAME\": \"Zo\\u00eb\", \"QTY\": -5, \"PRICE\": -19.98999, \"BORN\": \"1900-01-01\"}\n");
}

TEST_F(VokcatTest, RefusesWhatItCannotPrintFaithfully) {
  const std::string usage = "usage: vokcat (--setup SETUPFILE";
  // Status 2 means the command line itself is wrong, 1 that the layout or file it names cannot be
  // used. A form must cover the record exactly: 10 + 11 = 21 is too short for 35, and 10 + 11 + 8
  // + 6 + 2 = 37 too long.
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string err;  // the first line; a usage error continues with the usage
  } cases[] = {
      {{"out.vok"}, 2, "vokcat: name the layout with --setup FILE or --form 'C 10,N 11'\n"},
      {{"--csv", "--setup", "job.ini"}, 2, "vokcat: name the Vok ISAM file to print\n"},
      {{"--setup", "job.ini", "--form", "C 35", "out.vok"}, 2,
       "vokcat: name the layout with --setup or --form, not both\n"},
      {{"--form", "C 35", "--xml", "out.vok"}, 2, "vokcat: unknown option --xml\n"},
      {{"--form", "C 35", "out.vok", "other.vok"}, 2, "vokcat: one file at a time: out.vok and other.vok\n"},
      {{"out.vok", "--setup"}, 2, "vokcat: --setup needs a value\n"},
      {{"--form", "C 10,N 11", "out.vok"}, 1,
       "vokcat: the form's fields add up to 21 characters, the file's records are 35\n"},
      {{"--form", "C 10,N 11,PD 8.5,C 6,C 2", "out.vok"}, 1,
       "vokcat: the form's fields add up to 37 characters, the file's records are 35\n"},
      {{"--setup", "missing.ini", "out.vok"}, 1,
       "vokcat: cannot read setup file \"missing.ini\": No such file or directory\n"},
      {{"--setup", ".", "out.vok"}, 1, "vokcat: cannot read setup file \".\": Is a directory\n"},
  };
  for (const auto& c : cases) {
    RunResult refused = Vokcat(c.arguments);
    SCOPED_TRACE(c.err);
    EXPECT_EQ(refused.status, c.status);
    EXPECT_EQ(refused.out, "");
    // If there is no newline, npos + 1 wraps to 0, and the empty string fails the comparison.
    EXPECT_EQ(refused.err.substr(0, refused.err.find('\n') + 1), c.err);
    EXPECT_EQ(refused.err.find(usage) != std::string::npos, c.status == 2) << refused.err;
  }

  // The setup file's layout must fit the file as well.
  dir_.Write("short.ini", "[data]\nform=form C 10,N 11\n");
  // The message names the [data] section here, which tells a layout from a setup file from one
  // given with --form.
  RunResult refused = Vokcat({"--setup", "short.ini", "out.vok"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "vokcat: the [data] form's fields add up to 21 characters, the file's records are 35\n");
}

// Each record reaches the output whole, or vokcat says it did not.
TEST_F(VokcatTest, EveryRecordReachesTheOutputOrVokcatFails) {
  std::string header(128, '\0');
  header[0] = 2, header[4] = 1, header[8] = 4, header[9] = 3, header[11] = static_cast<char>(128);
  // Two records of three characters, each behind its marker blank. The NUL inside the first must
  // come out as data, where output as a C string would stop at "a"; the blank that fills up "cd"
  // is dropped. The 10 bytes expected are 3 + 4 + 3.
  dir_.Write("nul.vok", header + std::string(" a\0b", 4) + " cd ");
  RunResult shown = Vokcat({"--csv", "--form", "C 3", "nul.vok"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, std::string("F1\na\0b\ncd\n", 10));

  // Writes to /dev/full fail with "No space left on device"; the shell is there for the
  // redirection. Output this short may sit in a buffer until the program ends, so a failure of the
  // last flush has to be noticed too.
  const std::string to_full_disk = std::string(VOKCAT_PROGRAM) + " --setup job.ini out.vok >/dev/full";
  RunResult full = testing_support::Run("/bin/sh", {"-c", to_full_disk}, options_);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "vokcat: cannot write the records: No space left on device\n");
}

TEST_F(VokcatTest, ShortAndLongFormsOfHelpAndVersion) {
  for (const char* help : {"-h", "--help"}) {
    RunResult shown = Vokcat({help});
    EXPECT_EQ(shown.status, 0);
    // rfind from position 0 matches only at the very start. Help that was asked for goes to
    // standard output with status 0, unlike the usage after a wrong command line, which goes to
    // standard error with status 2.
    EXPECT_EQ(shown.out.rfind("usage: vokcat", 0), 0u) << help;
    EXPECT_NE(shown.out.find("--json"), std::string::npos) << help;
  }
  for (const char* version : {"-v", "--version"}) {
    RunResult shown = Vokcat({version});
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out, std::string("vokcat ") + ODBC2VOK_VERSION + "\n") << version;
  }
}

}  // namespace
