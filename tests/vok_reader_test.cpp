/*
 * Checks the reading side of the Vok ISAM format on files built in memory. The encoders lay out
 * records, BuildFile adds the header and the markers, CheckFile takes the bytes apart, and
 * ParseForm and DecodeField turn a record into shown text. Expected texts, positions and dates
 * stand as literals, so a mistake shared by encoder and decoder still shows.
 */
#include "vokcat/vok_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "common/vok_fields.h"
#include "common/vok_format.h"

namespace odbc2vok::vokcat {
namespace {

using namespace odbc2vok::vok;


// A file of |records| built with the encoders, as the export lays it out.
std::string BuildFile(const std::vector<std::string>& records) {
  unsigned char header[vok::kHeaderSize];
  vok::PrepareHeader(header);
  vok::PutInt32(header, static_cast<int32_t>(records.size()));
  // The length comes from the first record alone, so the records must be equally long; it leaves
  // out the marker blank added below.
  vok::PutUInt16(header + vok::kLengthOffset, static_cast<uint16_t>(records.empty() ? 0 : records[0].size()));
  std::string file(reinterpret_cast<char*>(header), vok::kHeaderSize);
  for (const std::string& record : records) file += " " + record;
  return file;
}

std::string Record(const std::string& text, double number_field_unused, double packed, int64_t days) {
  (void)number_field_unused;
  std::string record(10 + 8 + 6, '\0');
  EncodeCharacters(text, 10, record.data());
  // The conversion clears an area longer than the field, so only the field's 8 bytes are copied;
  // written straight into the record, it would run on into the day field.
  unsigned char area[kPackedDecimalArea];
  FloatToPackedDecimal(packed, kPackedDigits, kPackedDecimals, area);
  std::memcpy(record.data() + 10, area, 8);
  EncodeDays(days, record.data() + 18);
  return record;
}

TEST(VokReaderTest, RoundTripsEveryClass) {
  struct Row {
    std::string text;
    double packed;
    double days;
    const char* shown_packed;
    const char* shown_date;
  };
  // -19.99 is cut, not rounded, after five decimals, which gives -19.98999. Days count from 30
  // December 1899 and are stored one lower: 2 becomes 1, shown as 1900-01-01, while 0 becomes -1,
  // the mark of a NULL, shown as nothing.
  const Row rows[] = {
      {"Alpha", 1.5, 39646.75, "1.50000", "2008-07-17"},
      {"", -19.99, 0, "-19.98999", ""},
      {"ABCDEFGHIJ", 9999999999.99999, 2, "9999999999.99999", "1900-01-01"},
      {"x", -0.0, 36526, "0.00000", "2000-01-01"},
  };
  std::vector<std::string> records;
  // The conversion to int64_t drops the time of day: 39646.75 is encoded as 39646.
  for (const Row& row : rows) records.push_back(Record(row.text, 0, row.packed, row.days));
  VokFile file = CheckFile(BuildFile(records));
  std::vector<FieldLayout> fields = ParseForm("form C 10,PD 8.5,C 6");
  // A form describes a day number as plain characters; left as text, the first one would read "
  // 39645" instead of a date.
  fields[2].kind = FieldKind::kDays;
  ASSERT_EQ(file.record_count, 4);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(DecodeField(fields[0], file.Record(i)), rows[i].text);
    EXPECT_EQ(DecodeField(fields[1], file.Record(i)), rows[i].shown_packed);
    EXPECT_EQ(DecodeField(fields[2], file.Record(i)), rows[i].shown_date);
  }
}

TEST(VokReaderTest, ParsesEveryDescriptorEntry) {
  // 2*N 11 unfolds into fields at 11 and 22, and the packed field takes 33 to 40. POS 50 makes no
  // field, it only moves the next one, so N 20 starts at 56.
  auto fields = ParseForm("form C 10,2*N 11,PD 8.5,POS 50,N 6,N 20");
  ASSERT_EQ(fields.size(), 6u);
  const std::pair<size_t, size_t> expected[] = {{1, 10}, {11, 11}, {22, 11}, {33, 8}, {50, 6}, {56, 20}};
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(fields[i].position, expected[i].first) << i;
    EXPECT_EQ(fields[i].width, expected[i].second) << i;
  }
  EXPECT_EQ(fields[3].kind, FieldKind::kPackedDecimal);
  EXPECT_EQ(fields[3].decimals, 5);
  EXPECT_TRUE(ParseForm("form ").empty());
  // The last three reach past the longest record; the first of them, found by
  // fuzzing, asked for 222 million fields.
  for (const char* bad : {"form X 3", "form C", "form 0*C 1", "form PD 8", "form POS x", "form 222930124*N 33",
                          "form POS 65530,C 7", "form 65536*C 0"}) {
    EXPECT_THROW(ParseForm(bad), std::runtime_error) << bad;
  }
}

TEST(VokReaderTest, RefusesDamagedFiles) {
  std::string good = BuildFile({std::string(17, 'a'), std::string(17, 'b'), std::string(17, 'c')});
  ASSERT_EQ(good.size(), 182u);
  EXPECT_NO_THROW(CheckFile(good));
  EXPECT_NO_THROW(CheckFile(std::string(4, '\0')));

  auto damaged = [&](auto change) {
    std::string copy = good;
    change(copy);
    return copy;
  };
  // The good file is 128 + 3 * 18 = 182 bytes, and byte 146 = 128 + 18 is the second record's
  // marker.
  const std::pair<const char*, std::string> cases[] = {
      {"truncated", good.substr(0, 181)},
      {"one byte more", good + "x"},
      {"marker", damaged([](std::string& f) { f[146] = 'X'; })},
      {"constant 1", damaged([](std::string& f) { f[4] = 2; })},
      {"constant 4", damaged([](std::string& f) { f[8] = 5; })},
      {"constant 128", damaged([](std::string& f) { f[11] = 0; })},
      {"count 0 with records", damaged([](std::string& f) { f[0] = 0; })},
      {"short header", good.substr(0, 100)},
      {"4 bytes but not 0", std::string("\x01\0\0\0", 4)},
      {"empty", ""},
  };
  for (const auto& [what, bytes] : cases) EXPECT_THROW(CheckFile(bytes), std::runtime_error) << what;
}

TEST(VokReaderTest, DayNumbersAsIsoDates) {
  EXPECT_EQ(DayNumberToIso(1), "1900-01-01");
  EXPECT_EQ(DayNumberToIso(36525), "2000-01-01");
  EXPECT_EQ(DayNumberToIso(39645), "2008-07-17");
  EXPECT_EQ(DayNumberToIso(0), "1899-12-31");
}

// The writer's day numbers read back as the dates they were made from: the
// database layer's date-time value, the DAYS field and the reader share one
// day zero.
TEST(VokReaderTest, DatesSurviveTheWriterAndTheReader) {
  const struct {
    int year, month, day, hour;
    const char* iso;
  } dates[] = {
      {1900, 1, 1, 0, "1900-01-01"},   {1899, 12, 31, 0, "1899-12-31"}, {1970, 1, 1, 23, "1970-01-01"},
      {2000, 2, 29, 12, "2000-02-29"}, {2008, 7, 17, 0, "2008-07-17"}, {2100, 3, 1, 6, "2100-03-01"},
      {1800, 1, 1, 0, "1800-01-01"},   {2173, 10, 13, 0, "2173-10-13"},
  };
  const FieldLayout days{FieldKind::kDays, 1, kDaysWidth, 0, "D"};
  for (const auto& date : dates) {
    char field[kDaysWidth];
    // EncodeDays writes one less than it is given: 1 January 1900 goes in as 2 and is stored as 1.
    // 1 January 1800 is stored as -36523, which fills all six characters.
    EncodeDays(vok::DaysFromCivil(date.year, date.month, date.day) - vok::kDateTimeDayZero, field);
    EXPECT_EQ(DecodeField(days, std::string_view(field, sizeof field)), date.iso) << std::string(field, sizeof field);
  }
}

}  // namespace
}  // namespace odbc2vok::vokcat
