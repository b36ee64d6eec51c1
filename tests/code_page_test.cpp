// Conversions between code pages: the exact bytes, one '?' for each
// character the target lacks or the source spells wrongly, and never a
// character cut in two at the end of a field.
#include "platform/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using odbc2vok::platform::TextConverter;

struct Case {
  int from, to;
  std::string text, expected;
  int64_t replaced;
};

TEST(CodePageTest, ConvertsWithOneQuestionMarkPerCharacterTheTargetLacks) {
  const Case cases[] = {
      {65001, 1252, "plain ASCII", "plain ASCII", 0},
      {65001, 1252, "M\xC3\xBCller, S\xC3\xA3o Paulo, \xC3\x9F, \xE2\x82\xAC", "M\xFCller, S\xE3o Paulo, \xDF, \x80", 0},
      {65001, 1252, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "?\xF3" "d?", 2},  // no best fit: not "Lodz"
      {65001, 1250, "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xA3\xF3" "d\x9F", 0},
      {65001, 1250, "P\xC5\x99\xC3\xAD\x6C\x69\xC5\xA1", "P\xF8\xEDli\x9A", 0},
      {65001, 1251, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "\xCC\xEE\xF1\xEA\xE2\xE0", 0},
      {65001, 1251, "\xD0\x9A\xD0\xB8\xD1\x97\xD0\xB2", "\xCA\xE8\xBF\xE2", 0},
      {65001, 1252, "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "??????", 6},
      {65001, 932, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\x93\xFA\x96{\x8C\xEA", 0},
      {65001, 65001, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 0},
      {65001, 1252, "a\xF0\x9F\x98\x80" "b", "a?b", 1},  // outside the basic plane: one character
      {65001, 932, "a\xF0\x9F\x98\x80" "b", "a?b", 1},
      {65001, 1252, "a\xFF" "b", "a?b", 1},           // not UTF-8
      {65001, 1252, "a\xE6\x97" "b", "a?b", 1},       // a character cut short
      {65001, 65001, "a\xFF\xE6\x97", "a??", 2},
      // Found by fuzzing: the old five-byte form passed through unchanged.
      {65001, 65001, "a\xFA\xBF\xBF\xBF\xBF" "b", "a?????b", 5},
      {65001, 1252, "a\xFA\xBF\xBF\xBF\xBF" "b", "a?????b", 5},
      {65001, 65001, "\xC0\x80|\xED\xA0\x80|\xF4\x90\x80\x80", "??|???|????", 9},  // overlong, surrogate, past U+10FFFF
      // Found by fuzzing: a refusal after the last byte was taken ran the input length below zero.
      {949, 932, "^\xA2\xE8", "^?", 1},
      {1252, 65001, "Z\xFCrich \x80", "Z\xC3\xBCrich \xE2\x82\xAC", 0},
      {1251, 65001, "\xCC\xEE\xF1\xEA\xE2\xE0", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", 0},
      {932, 65001, "\x93\xFA\x96{", "\xE6\x97\xA5\xE6\x9C\xAC", 0},
  };
  for (const Case& c : cases) {
    TextConverter converter(c.from, c.to);
    EXPECT_EQ(converter.Convert(c.text), c.expected) << c.from << " -> " << c.to << ": " << c.text;
    EXPECT_EQ(converter.Replaced(), c.replaced) << c.from << " -> " << c.to << ": " << c.text;
  }
}

TEST(CodePageTest, AFieldEndsBeforeACharacterThatDoesNotFitWhole) {
  const Case cases[] = {
      // |replaced| holds the room here.
      {65001, 932, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\x93\xFA\x96{", 5},
      {65001, 65001, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xE6\x97\xA5", 5},
      {65001, 1252, "M\xC3\xBCllerstra\xC3\x9F" "e", "M\xFCllerstra", 10},
      {65001, 65001, "abc", "ab", 2},
      {65001, 1252, "ab\xF0\x9F\x98\x80", "ab", 2},
  };
  for (const Case& c : cases) {
    TextConverter converter(c.from, c.to);
    std::string field(static_cast<size_t>(c.replaced), '#');
    const size_t written = converter.ConvertInto(c.text, field.data(), field.size());
    EXPECT_EQ(field.substr(0, written), c.expected) << c.to << ", room " << c.replaced << ": " << c.text;
  }
}

TEST(CodePageTest, TheSupportedCodePagesAndTheirWidestCharacters) {
  using odbc2vok::platform::IsSupportedCodePage;
  using odbc2vok::platform::MaxCharacterBytes;
  for (int page : {437, 850, 852, 866, 874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    EXPECT_TRUE(IsSupportedCodePage(page)) << page;
    EXPECT_EQ(MaxCharacterBytes(page), 1) << page;
    TextConverter check(65001, page);  // the platform must know it
  }
  for (int page : {932, 936, 949, 950}) {
    EXPECT_TRUE(IsSupportedCodePage(page)) << page;
    EXPECT_EQ(MaxCharacterBytes(page), 2) << page;
    TextConverter check(page, 65001);
  }
  EXPECT_EQ(MaxCharacterBytes(65001), 4);
  for (int page : {0, -1, 1, 1200, 1259, 20127, 28591, 65000}) EXPECT_FALSE(IsSupportedCodePage(page)) << page;
}

}  // namespace
