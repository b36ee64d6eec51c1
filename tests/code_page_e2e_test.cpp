// Text in the caller's code page, through every real driver: no character
// lost to a buffer, none cut in two, each one the code page lacks written as
// one '?' and counted in [data] replaced; and the setup file's own text
// reaching the driver in its encoding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "setup/setup_file.h"
#include "support/data_sources.h"
#include "support/hex.h"
#include "support/env.h"
#include "support/temp_dir.h"

namespace {

using testing_support::DataSource;
using testing_support::DataSources;
using testing_support::Hex;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// The rows of the table every test here reads: name VARCHAR(10), city
// CHAR(6), as UTF-8, which is how the test writes them into each database.
constexpr const char* kRows[][3] = {
    {"1", "'M\xC3\xBCllerstra'", "'Z\xC3\xBCrich'"},
    {"2", "'S\xC3\xA3o Paulo'", "'\xC3\x9F\xE2\x82\xAC'"},
    {"3", "'\xC5\x81\xC3\xB3" "d\xC5\xBA'", "'P\xC5\x99\xC3\xADli\xC5\xA1'"},
    {"4", "'\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0'", "'\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2'"},
    {"5", "'\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88'",
     "'\xE6\x9D\xB1\xE4\xBA\xAC'"},
    {"6", "'a\xF0\x9F\x98\x80" "b'", "'x'"},
    {"7", "'\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC'", "''"},
    {"8", "NULL", "''"},
};

// One record of "select id, name, city": the marker, id as N 11, then the
// two text fields blank-filled to their widths.
std::string Record(int id, const std::string& name, size_t name_width, const std::string& city, size_t city_width) {
  std::string id_text = std::to_string(id);
  return " " + id_text + std::string(11 - id_text.size(), ' ') + name + std::string(name_width - name.size(), ' ') +
         city + std::string(city_width - city.size(), ' ');
}

class CodePageExportTest : public ::testing::Test {
 protected:
  const DataSources& sources_ = DataSources::Get();

  static std::string Table(const std::string& stem) {
    static std::atomic<int> counter{0};
    return stem + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  }

  // The table of kRows on |source|, stored in Unicode.
  std::string CreateTable(const DataSource& source) {
    std::string t = Table("cp");
    std::string statements = "create table " + t + " (id integer, name varchar(10), city char(6))";
    if (source.kind == "mariadb") statements += " character set utf8mb4";
    statements += "\n";
    for (const auto& row : kRows) {
      statements += "insert into " + t + " values (" + row[0] + ", " + row[1] + ", " + row[2] + ")\n";
    }
    sources_.Execute(source, statements);
    return t;
  }

  // Runs a job on |source| whose [setup] ends with |more| (code page lines).
  // The statement is written as the caller's bytes, unconverted.
  RunResult Export(const DataSource& source, const std::string& sql, const std::string& more,
                   const std::string& program = ODBC2VOK_PROGRAM) {
    dir_.Write("job.ini", "[setup]\ndsn=" + source.dsn + "\nuser=" + source.user + "\npass=" + source.password +
                              "\nVokFile=out.vok\nSQL=" + sql + "\n" + more);
    RunOptions options;
    options.directory = dir_.path();
    options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                           {"WINDIR", dir_.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    return testing_support::Run(program, {dir_.File("job.ini")}, options);
  }

  std::string Key(const std::string& key) {
    return odbc2vok::setup::ReadText(dir_.File("job.ini"), "data", key, "(absent)");
  }
  // The records of the output file, after its header.
  std::string Records() {
    std::string file = dir_.Read("out.vok");
    return file.size() >= 128 ? file.substr(128) : "(no file: " + Key("Error") + ")";
  }

  TempDir dir_;
};

TEST_F(CodePageExportTest, EveryCharacterKeptOrCountedInEachCodePage) {
  struct Case {
    const char* code_page;
    const char* rows;
    std::string records;
    const char* form;
    const char* replaced;
  };
  const Case cases[] = {
      {"1252", "1,2,3,4,5,6,7,8",
       Record(1, "M\xFCllerstra", 10, "Z\xFCrich", 6) + Record(2, "S\xE3o Paulo", 10, "\xDF\x80", 6) +
           Record(3, "?\xF3" "d?", 10, "P?\xEDli\x9A", 6) + Record(4, "??????", 10, "????", 6) +
           Record(5, "???????", 10, "??", 6) + Record(6, "a?b", 10, "x", 6) +
           Record(7, std::string(10, '\xFC'), 10, "", 6) + Record(8, "", 10, "", 6),
       "form N 11,C 10,C 6", "23"},
      {"1250", "3", Record(3, "\xA3\xF3" "d\x9F", 10, "P\xF8\xEDli\x9A", 6), "form N 11,C 10,C 6", "0"},
      {"1251", "4", Record(4, "\xCC\xEE\xF1\xEA\xE2\xE0", 10, "\xCA\xE8\xBF\xE2", 6), "form N 11,C 10,C 6", "0"},
      {"932", "5,6",
       Record(5, "\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67", 20, "\x93\x8C\x8B\x9E", 12) +
           Record(6, "a?b", 20, "x", 12),
       "form N 11,C 20,C 12", "1"},
      {"65001", "5,6,7",
       Record(5, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88", 40,
              "\xE6\x9D\xB1\xE4\xBA\xAC", 24) +
           Record(6, "a\xF0\x9F\x98\x80" "b", 40, "x", 24) +
           Record(7, "\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC", 40, "", 24),
       "form N 11,C 40,C 24", "0"},
  };
  for (const DataSource& source : sources_.All()) {
    const std::string t = CreateTable(source);
    for (const Case& c : cases) {
      SCOPED_TRACE(source.kind + ", code page " + c.code_page);
      RunResult result = Export(source, "select id, name, city from " + t + " where id in (" + c.rows + ") order by id",
                                std::string("CodePage=") + c.code_page + "\n");
      ASSERT_EQ(result.status, 0) << Key("Error");
      EXPECT_EQ(Hex(Records()), Hex(c.records));
      EXPECT_EQ(Key("form"), c.form);
      EXPECT_EQ(Key("replaced"), c.replaced);
    }
  }
}

TEST_F(CodePageExportTest, TheCallersTextReachesTheDriverAndNamesAndMemosComeBack) {
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    const std::string t = CreateTable(source);
    const std::string q = source.kind == "mariadb" ? "`" : "\"";

    // A literal in the caller's 1252 finds its row; the column name comes
    // back in 1252.
    RunResult result = Export(source, "select id as " + q + "Stra\xDF" "e" + q + " from " + t +
                                          " where city = 'Z\xFCrich'", "CodePage=1252\n");
    ASSERT_EQ(result.status, 0) << Key("Error");
    EXPECT_EQ(Records(), " 1          ");
    EXPECT_EQ(Key("fields"), "Stra\xDF" "e");
    EXPECT_EQ(Key("xfields"), "Stra\xDF" "e");

    // A memo field keeps its first ten characters, not bytes.
    const std::string memo = Table("memo");
    const std::string charset = source.kind == "mariadb" ? " character set utf8mb4" : "";
    sources_.Execute(source, "create table " + memo + " (note text)" + charset + "\ninsert into " + memo +
                                 " values ('\xC3\x84rger \xC3\xBC" "ber alles')\n");
    result = Export(source, "select note from " + memo, "CodePage=1252\n");
    ASSERT_EQ(result.status, 0) << Key("Error");
    EXPECT_EQ(Hex(Records()), Hex(" \xC4rger \xFC" "ber"));
    EXPECT_EQ(Key("form"), "form C 10");

    // The driver's refusal comes back in the code page too.
    result = Export(source, "select * from no_such_table_\xFC", "CodePage=1252\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(Key("Error").find("no_such_table_\xFC"), std::string::npos) << Key("Error");
  }
}

// Text of characters up to U+00FF (the 1252 bytes of |latin1|) in UTF-16
// with its byte-order mark, as Notepad saves "Unicode", and back.
std::string Utf16(const std::string& latin1, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : latin1) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
  return out;
}
std::string Latin1(const std::string& utf16, bool big_endian) {
  std::string out;
  for (size_t at = 2; at + 1 < utf16.size(); at += 2) {
    const char high = utf16[at + (big_endian ? 0 : 1)], low = utf16[at + (big_endian ? 1 : 0)];
    out += high == '\0' ? low : '#';
  }
  return out;
}

// A setup file as editors save it: in the job's code page, in UTF-8 (what a
// Linux editor writes) or in UTF-16. Each finds its row or is refused before
// it connects; a UTF-16 file gets its [data] in UTF-16 too.
TEST_F(CodePageExportTest, ASetupFileIsReadInTheEncodingItWasSavedIn) {
  for (const DataSource& source : sources_.All()) {
    SCOPED_TRACE(source.kind);
    const std::string t = CreateTable(source);
    const std::string q = source.kind == "mariadb" ? "`" : "\"";
    // The job in 1252, and the same in UTF-8.
    const std::string job = "[setup]\r\ndsn=" + source.dsn + "\r\nuser=" + source.user + "\r\npass=" +
                            source.password + "\r\nVokFile=out.vok\r\nSQL=select id as " + q + "Stra\xDF" "e" + q +
                            " from " + t + " where city = 'Z\xFCrich'\r\n";
    std::string utf8_job;
    for (char c : job) {
      const auto byte = static_cast<unsigned char>(c);
      utf8_job += byte < 0x80 ? std::string(1, c)
                              : std::string{static_cast<char>(0xC0 | byte >> 6), static_cast<char>(0x80 | (byte & 0x3F))};
    }
    RunOptions options;
    options.directory = dir_.path();
    options.environment = {{"ODBCSYSINI", sources_.odbcsysini}, {"ODBCINI", sources_.odbcini},
                           {"WINDIR", dir_.path()}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    auto run = [&](const std::string& bytes) {
      dir_.Write("job.ini", bytes);
      std::filesystem::remove(dir_.File("out.vok"));
      return testing_support::Run(ODBC2VOK_PROGRAM, {dir_.File("job.ini")}, options);
    };

    // The shipped settings' code page, 1252.
    RunResult result = run(job);
    ASSERT_EQ(result.status, 0) << Key("Error");
    EXPECT_EQ(Records(), " 1          ");
    EXPECT_EQ(Key("fields"), "Stra\xDF" "e");

    // UTF-8 read as 1252 would look for "ZÃ¼rich" and find nothing.
    result = run(utf8_job);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(Key("Error"),
              "The setup file is written in UTF-8 but the job's code page is 1252; set CodePage=65001 in [setup] "
              "or save the file in code page 1252");
    EXPECT_EQ(result.err, "odbc2vok: " + Key("Error") + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir_.File("out.vok")));
    result = run("\xEF\xBB\xBF" + utf8_job);
    EXPECT_EQ(result.status, 1) << "with a byte-order mark too";
    result = run(utf8_job + "CodePage=65001\r\n");
    ASSERT_EQ(result.status, 0) << Key("Error");
    EXPECT_EQ(Records(), " 1          ");
    EXPECT_EQ(Key("fields"), "Stra\xC3\x9F" "e");

    for (const bool big_endian : {false, true}) {
      SCOPED_TRACE(big_endian ? "UTF-16 big-endian" : "UTF-16");
      result = run(Utf16(job, big_endian));
      ASSERT_EQ(result.status, 0) << Key("Error");
      EXPECT_EQ(Records(), " 1          ");
      const std::string written = dir_.Read("job.ini");
      ASSERT_EQ(written.size() % 2, 0u);
      const std::string text = Latin1(written, big_endian);
      EXPECT_EQ(written.substr(0, 2), big_endian ? "\xFE\xFF" : "\xFF\xFE");
      EXPECT_EQ(text.substr(0, job.size()), job);
      EXPECT_NE(text.find("\r\n[data]\r\nformfieldcount=1\r\n"), std::string::npos) << text;
      EXPECT_NE(text.find("\r\nfields=Stra\xDF" "e\r\n"), std::string::npos) << text;
      EXPECT_EQ(text.find('#'), std::string::npos) << "every character in UTF-16: " << text;
      EXPECT_EQ(Key("fields"), "Stra\xDF" "e");
    }
  }
}

TEST_F(CodePageExportTest, TheSettingsFileNamesTheCodePageOfAJobThatNamesNone) {
  // A copy of the program with a settings file of its own beside it.
  TempDir program_dir;
  const std::string program = program_dir.File("odbc2vok");
  std::filesystem::copy_file(ODBC2VOK_PROGRAM, program);
  program_dir.Write("odbc2vok.ini", "[Settings]\nCodePage=1251\n");
  const DataSource& source = sources_.SQLite();
  const std::string t = CreateTable(source);

  RunResult result = Export(source, "select id, name, city from " + t + " where id = 4", "", program);
  ASSERT_EQ(result.status, 0) << Key("Error");
  EXPECT_EQ(Hex(Records()), Hex(Record(4, "\xCC\xEE\xF1\xEA\xE2\xE0", 10, "\xCA\xE8\xBF\xE2", 6)));
  // The code page is written down beside the layout, and vokcat, whose own
  // settings file says 1252, reads the file in it.
  EXPECT_EQ(Key("codepage"), "1251");
  RunOptions in_dir;
  in_dir.directory = dir_.path();
  RunResult read_back = testing_support::Run(VOKCAT_PROGRAM, {"--csv", "--setup", "job.ini", "out.vok"}, in_dir);
  EXPECT_EQ(read_back.status, 0) << read_back.err;
  EXPECT_EQ(read_back.out, "id,name,city\n4,\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0,"
                           "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2\n");

  // The job's own setting wins over the settings file.
  result = Export(source, "select id, name, city from " + t + " where id = 4", "CodePage=1252\n", program);
  ASSERT_EQ(result.status, 0) << Key("Error");
  EXPECT_EQ(Key("replaced"), "10");

  // vokcat reads the file in the job's code page and prints UTF-8.
  result = Export(source, "select name, city from " + t + " where id = 4", "CodePage=1251\n");
  ASSERT_EQ(result.status, 0) << Key("Error");
  RunOptions options;
  options.directory = dir_.path();
  RunResult shown = testing_support::Run(VOKCAT_PROGRAM, {"--csv", "--setup", "job.ini", "out.vok"}, options);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "name,city\n\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0,\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2\n");
  shown = testing_support::Run(VOKCAT_PROGRAM, {"--csv", "--codepage", "1252", "--setup", "job.ini", "out.vok"},
                               options);
  EXPECT_EQ(shown.out, "name,city\n\xC3\x8C\xC3\xAE\xC3\xB1\xC3\xAA\xC3\xA2\xC3\xA0,\xC3\x8A\xC3\xA8\xC2\xBF\xC3\xA2\n")
      << "--codepage overrides the setup file";
}

}  // namespace
