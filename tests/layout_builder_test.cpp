/*
 * Runs column lists through LayoutBuilder and checks the layout text that lands in a setup file. A
 * helper turns each list into a RecordPlan, writes the builder's keys to a temporary ini file and
 * reads them back, so both tests cover the round trip through the file as well as the builder. One
 * test compares the whole file text, including key order; the other is a table where each case
 * lists just the keys it cares about.
 */
#include "export/layout_builder.h"

#include <gtest/gtest.h>

#include <map>

#include "export/record_plan.h"
#include "setup/setup_file.h"
#include "support/temp_dir.h"

namespace odbc2vok::exporter {
namespace {

using C = ColumnClass;

struct Column {
  ColumnClass column_class;
  const char* name;
  // Shows up in the expected form for kText only: kNumber gives N 11 and kDays gives C 6 whether
  // this is 0 or not.
  int width;
};

// The ten keys as the builder writes them into a fresh setup file.
std::map<std::string, std::string> Keys(const std::vector<Column>& columns, std::string* file_text = nullptr) {
  testing_support::TempDir dir;
  std::string file = dir.Write("job.ini", "[setup]\nSQL=x\n");
  RecordPlan plan;
  for (const Column& c : columns) {
    // The first member is the column's zero-based position, taken from the size before the push.
    plan.columns.push_back({plan.columns.size(), c.name, c.column_class, static_cast<size_t>(c.width), false, false,
                            false});
  }
  LayoutBuilder builder;
  // An empty list skips RecordColumns entirely, so the "no rows" case checks what the builder
  // yields when it was never given a plan.
  if (!columns.empty()) builder.RecordColumns(plan);
  setup::WriteTexts(file, "data", builder.Keys({0, {"B", "C"}, 1252, "NAME:2"}));
  std::map<std::string, std::string> keys;
  for (const char* key : {"formfieldcount", "form", "types", "fields", "cformfieldcount", "cform", "cfields",
                          "xformfieldcount", "xform", "xfields"}) {
    // The "(absent)" fallback keeps a missing key distinct from one written with an empty value,
    // which several cases expect.
    keys[key] = setup::ReadText(file, "data", key, "(absent)");
  }
  if (file_text) *file_text = dir.Read("job.ini");
  return keys;
}

TEST(LayoutBuilderTest, TheWorkedExampleKeyForKey) {
  std::string text;
  auto keys = Keys({{C::kText, "NAME", 10}, {C::kNumber, "QTY", 10}, {C::kNumber, "QTY2", 10},
                    {C::kPackedDecimal, "PRICE", 10}, {C::kDays, "BORN", 18}, {C::kSkipped, "FLAG", 5},
                    {C::kText, "CODE", 10}},
                   &text);
  // POS 41 follows from the widths before BORN: 10 for NAME, 2 * 11 for the numbers and 8 for
  // PRICE make 40. FLAG is listed in fields but takes no form entry, type or room, hence 6 form
  // fields against 7 names.
  EXPECT_EQ(text,
            "[setup]\nSQL=x\n[data]\n"
            "formfieldcount=6\n"
            "form=form C 10,2*N 11,PD 8.5,C 6,C 10\n"
            "types=TEXT,INTEGER,INTEGER,FLOAT,DAYS,TEXT\n"
            "fields=NAME,QTY,QTY2,PRICE,BORN,FLAG,CODE\n"
            "cformfieldcount=3\n"
            "cform=form C 10,POS 41,C 6,C 10\n"
            "cfields=NAME,BORN,CODE\n"
            "xformfieldcount=3\n"
            "xform=form POS 11,2*N 11,PD 8.5\n"
            "xfields=QTY,QTY2,PRICE\n"
            "replaced=0\n"
            "omitted=B,C\n"
            "codepage=1252\n"
            "cut=NAME:2\n");
}

TEST(LayoutBuilderTest, EdgeCases) {
  struct Case {
    const char* what;
    std::vector<Column> columns;
    std::map<std::string, std::string> expected;
  };
  // A POS entry appears only where a partial form resumes after a gap, so trailing columns of the
  // other kind add none. In "every class", 6 + 20 + 8 = 34 puts the C 6 at POS 35.
  const Case cases[] = {
      {"no rows", {},
       {{"formfieldcount", "0"}, {"form", "form"}, {"types", ""}, {"fields", ""}, {"cformfieldcount", "0"},
        {"cform", "form"}, {"cfields", ""}, {"xformfieldcount", "0"}, {"xform", "form"}, {"xfields", ""}}},
      {"only skipped columns", {{C::kSkipped, "A", 0}, {C::kSkipped, "B", 0}},
       {{"formfieldcount", "0"}, {"form", "form"}, {"types", ""}, {"fields", "A,B"}}},
      {"only text", {{C::kText, "A", 3}, {C::kText, "B", 4}},
       {{"form", "form C 3,C 4"}, {"cform", "form C 3,C 4"}, {"xform", "form"}, {"xfields", ""}}},
      {"number first", {{C::kNumber, "N", 0}, {C::kText, "T", 5}},
       {{"cform", "form POS 12,C 5"}, {"xform", "form N 11"}}},
      {"repeat compression", {{C::kText, "A", 10}, {C::kText, "B", 10}, {C::kText, "C", 10}, {C::kText, "D", 12}},
       {{"form", "form 3*C 10,C 12"}}},
      {"runs never span a POS entry", {{C::kText, "A", 10}, {C::kNumber, "N", 0}, {C::kText, "B", 10}},
       {{"form", "form C 10,N 11,C 10"}, {"cform", "form C 10,POS 22,C 10"}, {"xform", "form POS 11,N 11"}}},
      {"runs on both sides of a POS entry",
       {{C::kNumber, "A", 0}, {C::kNumber, "B", 0}, {C::kText, "T", 8}, {C::kNumber, "C", 0}, {C::kNumber, "D", 0}},
       {{"form", "form 2*N 11,C 8,2*N 11"}, {"xform", "form 2*N 11,POS 31,2*N 11"}}},
      {"a run ends where the width changes",
       {{C::kText, "A", 1}, {C::kText, "B", 1}, {C::kText, "C", 1}, {C::kText, "D", 2}, {C::kText, "E", 1}},
       {{"form", "form 3*C 1,C 2,C 1"}}},
      {"every class",
       {{C::kShortNumber, "S", 0}, {C::kLongNumber, "L", 0}, {C::kPackedDecimal, "P", 0}, {C::kDays, "D", 0}},
       {{"form", "form N 6,N 20,PD 8.5,C 6"},
        {"types", "INTEGER,INTEGER,FLOAT,DAYS"},
        {"cform", "form POS 35,C 6"},
        {"xfields", "S,L,P"}}},
  };
  for (const Case& c : cases) {
    auto keys = Keys(c.columns);
    // Keys outside the ten that the helper reads would compare as empty strings, because
    // operator[] inserts them.
    for (const auto& [key, value] : c.expected) EXPECT_EQ(keys[key], value) << c.what << ": " << key;
  }
}

}  // namespace
}  // namespace odbc2vok::exporter
