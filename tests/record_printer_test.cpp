/*
 * Checks the text RecordPrinter and JsonString produce by comparing it byte for byte with the
 * expected output. A test gives a printer an output format, field layouts and column names, then
 * passes the values as strings to Record; two tests also check Header. Layouts, names and values
 * are matched by position, so the three lists have the same length.
 */
#include "vokcat/record_printer.h"

#include <gtest/gtest.h>

namespace odbc2vok::vokcat {
namespace {

FieldLayout Field(FieldKind kind, size_t width) { return FieldLayout{kind, 1, width, 0, ""}; }

TEST(RecordPrinterTest, JsonStringsAreValidWhateverTheBytes) {
  // The control characters need an explicit length of 4, as their literal starts with a zero byte.
  // Of them 0x7F comes out raw, since JSON demands escapes only below 0x20.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9D\x84\x9E", "\"Zo\xC3\xAB \xE2\x82\xAC \xF0\x9D\x84\x9E\""},
      // Not UTF-8: a stray byte, a character cut short, an overlong form, a
      // surrogate; each is one replacement character.
      {"a\xFF" "b", "\"a\\ufffdb\""},
      {"a\xC3", "\"a\\ufffd\""},
      {"\xE2\x82" "b", "\"\\ufffdb\""},
      {"\xC0\xAF", "\"\\ufffd\\ufffd\""},
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(JsonString(value), expected) << value;
}

// Numbers where the type and the text say so, null where the file means
// NULL; a damaged number field stays readable as a string.
TEST(RecordPrinterTest, JsonValuesFollowTheFieldType) {
  const std::vector<FieldLayout> fields = {Field(FieldKind::kText, 10), Field(FieldKind::kNumber, 11),
                                           Field(FieldKind::kPackedDecimal, 8), Field(FieldKind::kDays, 6)};
  const RecordPrinter printer(OutputFormat::kJson, fields, {"t", "n", "pd", "d"});
  EXPECT_EQ(printer.Header(), "");
  const struct {
    std::vector<std::string> values;
    const char* line;
  } cases[] = {
      {{"x", "-5", "1.50000", "2008-07-17"}, R"({"t":"x","n":-5,"pd":1.50000,"d":"2008-07-17"})"},
      {{"", "", "0.00000", ""}, R"({"t":"","n":null,"pd":0.00000,"d":null})"},
      {{"12", "0", "-19.98999", "1900-01-01"}, R"({"t":"12","n":0,"pd":-19.98999,"d":"1900-01-01"})"},
      {{"", "007", "1.:0000", "99x"}, R"({"t":"","n":"007","pd":"1.:0000","d":"99x"})"},
      {{"", "1x", "-", "-1"}, R"({"t":"","n":"1x","pd":"-","d":"-1"})"},
      {{"", "1.", "5", ""}, R"({"t":"","n":"1.","pd":5,"d":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(printer.Record(c.values), std::string(c.line) + "\n");
}

TEST(RecordPrinterTest, JsonKeysOfColumnsWithOneNameAreNumbered) {
  const std::vector<FieldLayout> fields(4, Field(FieldKind::kText, 1));
  // The second a cannot become a_2, because the third column already owns that name, so it takes
  // a_3.
  const RecordPrinter printer(OutputFormat::kJson, fields, {"a", "a", "a_2", "say \"x\""});
  EXPECT_EQ(printer.Record({"1", "2", "3", "4"}), R"({"a":"1","a_3":"2","a_2":"3","say \"x\"":"4"})" "\n");
}

TEST(RecordPrinterTest, TableRowsStayOneLine) {
  const std::vector<FieldLayout> fields = {Field(FieldKind::kText, 4), Field(FieldKind::kDays, 6)};
  const RecordPrinter printer(OutputFormat::kTable, fields, {"a\tb", "D"});
  EXPECT_EQ(printer.Header(), "a\\tb | D\n");
  EXPECT_EQ(printer.Record({"x\r\ny", "2008-07-17"}), "x\\r\\ny | 2008-07-17\n");
  // The backslash is doubled, which keeps this text apart from an escaped line break. The value is
  // wider than its 4 characters yet not cut, and the empty last field leaves no blank at the end
  // of the line.
  EXPECT_EQ(printer.Record({"C:\\n", ""}), "C:\\\\n |\n");
  EXPECT_EQ(printer.Record({"\xC3\xA9", "1"}), "\xC3\xA9    | 1\n") << "padded by characters, not bytes";
}

TEST(RecordPrinterTest, CsvQuotesAndTsvBlanksWhatWouldBreakTheLine) {
  const std::vector<FieldLayout> fields(2, Field(FieldKind::kText, 10));
  const std::vector<std::string> values = {"a,\"b\"\r\nc", "x\ty\\"};
  // The first value is quoted, with its inner quotes doubled and its line break kept; the tab and
  // backslash of the second need no quotes.
  EXPECT_EQ(RecordPrinter(OutputFormat::kCsv, fields, {"n", "m"}).Record(values), "\"a,\"\"b\"\"\r\nc\",x\ty\\\n");
  // Nothing is quoted in TSV: CR, LF and tab each become one blank, so CR LF leaves two.
  EXPECT_EQ(RecordPrinter(OutputFormat::kTsv, fields, {"n", "m"}).Record(values), "a,\"b\"  c\tx y\\\n");
}

}  // namespace
}  // namespace odbc2vok::vokcat
