#include "app/terminal_report.h"

#include <gtest/gtest.h>

#include <string>

namespace odbc2vok {
namespace {

TEST(TerminalReportTest, OneLineOnWhatTheFileHolds) {
  struct Case {
    int64_t bytes;
    exporter::ExportResult result;
    const char* line;
  };
  const Case cases[] = {
      {41128, {1000, "C 10,2*N 11,PD 8.5", "", {}, 0, {}},
       "odbc2vok: 1,000 rows to /d/out.vok (41,128 bytes), form C 10,2*N 11,PD 8.5"},
      {140, {1, "N 11", "", {}, 0, {}}, "odbc2vok: 1 row to /d/out.vok (140 bytes), form N 11"},
      {999, {999, "C 1", "", {}, 0, {}}, "odbc2vok: 999 rows to /d/out.vok (999 bytes), form C 1"},
      {2147483647LL * 3001 + 128, {2147483647, "C 3000", "", {}, 0, {}},
       "odbc2vok: 2,147,483,647 rows to /d/out.vok (6,444,598,424,775 bytes), form C 3000"},
      // Each of cut, omitted and replaced only where it says something.
      {152, {2, "C 5,N 6", "s:2,note:1", {"photo", "big"}, 3, {}},
       "odbc2vok: 2 rows to /d/out.vok (152 bytes), form C 5,N 6; cut s:2,note:1; omitted photo,big; replaced 3"},
      // An empty result has no layout, but its columns may still be left out.
      {0, {0, "", "", {"photo"}, 0, {}}, "odbc2vok: 0 rows to /d/out.vok (0 bytes); omitted photo"},
      {-1, {5, "N 11", "", {}, 0, {}}, "odbc2vok: 5 rows to /d/out.vok, form N 11"},
  };
  for (const Case& c : cases) EXPECT_EQ(SuccessLine("/d/out.vok", c.bytes, c.result), c.line);
}

}  // namespace
}  // namespace odbc2vok
