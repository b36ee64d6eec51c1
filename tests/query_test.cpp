#include "source/query.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "source/database.h"
#include "source/errors.h"
#include "source/odbc_headers.h"
#include "source/session.h"
#include "source/statement_text.h"
#include "support/fake_dm.h"
#include "support/query_rows.h"
#include "support/row_fields.h"

namespace odbc2vok::source {
namespace {

using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using testing_support::Call;
using testing_support::FakeDriverManager;
using testing_support::kPlainDriver;
using testing_support::FieldCount;
using testing_support::Fields;
using testing_support::OpenRows;
using testing_support::QueryRows;
using testing_support::TestField;

// A fake driver manager scripted as |driver| (after the plain one), the
// database layer, a connection to it and a query on it: what a case of a
// table needs afresh.
struct QueryOnFake {
  explicit QueryOnFake(const std::string& driver) {
    fake.Script(std::string(kPlainDriver) + driver);
    database.SetDataSourceName("demo");
    database.SetLoginPrompt(nullptr);
  }
  FakeDriverManager fake;
  DatabaseLayer layer;
  Database database;
  Query query{&database, "FResultQuery1"};
};

// A query whose open failed is closed, as its caller finds it: the last
// statement |log| shows allocated is freed, the query has no columns, and it
// takes a setting, which an open query refuses.
void ExpectClosed(Query& query, const std::string& log) {
  const std::string allocated = Call("SQLAllocHandle", SQL_HANDLE_STMT, "dbc1") + " -> ";
  const size_t at = log.rfind(allocated);
  ASSERT_NE(at, std::string::npos) << log;
  const size_t name = at + allocated.size();
  const std::string statement = log.substr(name, log.find('\n', name) - name);
  EXPECT_NE(log.find(Call("SQLFreeHandle", SQL_HANDLE_STMT, statement), name), std::string::npos) << log;
  EXPECT_TRUE(query.Columns().empty());
  EXPECT_TRUE(query.Eof());
  EXPECT_NO_THROW(query.SetCursorType(CursorType::kDriverDefault));
}

class QueryTest : public ::testing::Test {
 protected:
  // Opens the connection on a driver described by |driver| (after the plain one).
  void Connect(const std::string& driver = "") {
    fake_.Script(std::string(kPlainDriver) + driver);
    database_.SetDataSourceName("demo");
    database_.SetLoginPrompt(nullptr);
    database_.Open();
  }
  // The calls the query made, from its statement's allocation on.
  std::string QueryCalls() {
    std::string log = fake_.Log();
    return log.substr(log.find(Call("SQLAllocHandle", SQL_HANDLE_STMT, "dbc1") + " -> stmt2"));
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  // Whether the statement was left to deliver |rows| rows a fetch call: the
  // block size asked for last, and the arrays for the count of rows fetched
  // and their statuses handed over after it, which the query does only once
  // the driver grants the size.
  static bool FetchesBlocksOf(const std::string& log, size_t rows) {
    const size_t asked = log.rfind("SQLSetStmtAttr(stmt2," + std::to_string(SQL_ATTR_ROW_ARRAY_SIZE) + ",");
    if (asked == std::string::npos) return false;
    const std::string granted = Call("SQLSetStmtAttr", "stmt2", SQL_ATTR_ROW_ARRAY_SIZE, rows, SQL_IS_POINTER) + "\n" +
                                Call("SQLSetStmtAttr", "stmt2", SQL_ATTR_ROWS_FETCHED_PTR, "ptr", SQL_IS_POINTER) + "\n" +
                                Call("SQLSetStmtAttr", "stmt2", SQL_ATTR_ROW_STATUS_PTR, "ptr", SQL_IS_POINTER) + "\n";
    return log.compare(asked, granted.size(), granted) == 0;
  }

  FakeDriverManager fake_;
  DatabaseLayer layer_;
  Database database_;
  Query query_{&database_, "FResultQuery1"};
};

// A select walks a forward-only cursor: a block of rows a call where the
// driver grants it, one row a call where it refuses the block size, takes
// another (01S02), or long data is read after each fetch.
TEST_F(QueryTest, ASelectWithTheForwardOnlyCursorFetchesBlocksWhereTheDriverAllows) {
  const std::string memo = "column memo -1 0\n";
  struct Case {
    std::string driver;
    bool blocks;
  } cases[] = {
      {"column n 4 0\n", true},
      {"column n 4 0\nrowarray refuse\n", false},
      {"column n 4 0\nrowarray change 7\n", false},
      {"column n 4 0\n" + memo, false},
      {"column n 4 0\n" + memo + "info 81 =15\n", false},  // even with SQL_GD_BLOCK
      {"column n 4 0\ninfo 77 02.50\n", false},             // an ODBC 2 driver
      {"column n 4 0\ncolumn g -11 36\n", false},           // a GUID: the driver lays it out
  };
  for (const Case& c : cases) {
    for (int rows : {0, 1, 20, 45, 1234}) {
      SCOPED_TRACE(c.driver + std::to_string(rows) + " rows");
      const bool with_memo = c.driver.find("memo") != std::string::npos;
      const bool with_guid = c.driver.find("column g") != std::string::npos;
      QueryOnFake on_fake(c.driver + "rows " + std::to_string(rows) + " #" + (with_memo ? "|memo #" : "") +
                          (with_guid ? "|12345678-9abc-def0-1234-56789abcdef0" : "") + "\n");
      Query& query = on_fake.query;
      query.SetCursorType(CursorType::kForwardOnly);
      query.SetSQLText("select * from t");
      QueryRows walk = OpenRows(query);
      const int per_block = static_cast<int>(query.CurrentBlock().Capacity());
      int64_t walked = 0;
      for (; !walk.Eof(); walk.Next()) {
        ++walked;
        EXPECT_EQ(Fields(walk)[0].AsString(), std::to_string(walked));
        if (with_memo) {
          EXPECT_EQ(Fields(walk)[1].AsString(), "memo " + std::to_string(walked));
        }
        if (with_guid) {
          EXPECT_EQ(Fields(walk)[1].AsString(), "{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
        }
      }
      EXPECT_EQ(walked, rows);
      EXPECT_EQ(query.RecordCount(), rows);
      query.Close();
      std::string log = on_fake.fake.Log();
      EXPECT_EQ(FetchesBlocksOf(log, static_cast<size_t>(per_block)), c.blocks);
      // The end is found by a call that delivers nothing.
      const int calls = c.blocks ? (rows + per_block - 1) / per_block + 1 : rows + 1;
      EXPECT_EQ(Count(log, Call("SQLFetchScroll", "stmt2", SQL_FETCH_NEXT, 0)), calls);
      EXPECT_EQ(Count(log, "SQLFetchScroll(stmt2," + std::to_string(SQL_FETCH_FIRST)), 0);
      EXPECT_NE(log.find(Call("SQLSetStmtAttr", "stmt2", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, SQL_IS_UINTEGER)),
                std::string::npos);
      if (c.driver.find("change") != std::string::npos) {
        EXPECT_NE(log.find(Call("SQLSetStmtAttr", "stmt2", SQL_ATTR_ROW_ARRAY_SIZE, 1, SQL_IS_POINTER)),
                  std::string::npos) << "one row a call asked for again";
      }
    }
  }
}

// The columns are bound once where the driver moves them onto each block by
// the bind offset; where it takes the offset but writes where the columns are
// bound all the same, or refuses it, each block is bound itself. Shared
// blocks are never the driver's to write: it fills the template, bound once,
// whatever it does with an offset. Every row arrives whole either way, in a
// ring of two blocks or of several, shared or not, NULLs included; a driver
// that keeps the offset of its first fetch fails the fetch of the next block
// rather than leave it unwritten.
TEST_F(QueryTest, TheColumnsAreBoundOnceWhereTheDriverTakesABindOffset) {
  for (const std::string offsets : {"honour", "ignore", "refuse", "stale"}) {
    for (const BlockStorage& storage : {BlockStorage{}, BlockStorage{true, 1 << 20, 5}}) {
      if (offsets == "stale" && !storage.shared) continue;  // fails: below
      SCOPED_TRACE(offsets + (storage.shared ? ", five shared blocks" : ", two blocks"));
      QueryOnFake on_fake("column n 4 0\ncolumn t 12 10\nbindoffset " + offsets +
                          "\nrow \\N|\\N\nrows 5000 #|t#\nrow 5002|\\N\n");
      Query& query = on_fake.query;
      query.SetCursorType(CursorType::kForwardOnly);
      query.SetBlockStorage(storage);
      query.SetSQLText("select n, t from t");
      QueryRows rows = OpenRows(query);
      const size_t per_block = query.CurrentBlock().Capacity();
      ASSERT_LT(per_block * query.BlockCount(), 5000u) << "the ring comes round";
      EXPECT_TRUE(Fields(rows)[0].IsNull());
      EXPECT_TRUE(Fields(rows)[1].IsNull());
      for (int n = 2; n <= 5001; ++n) {
        rows.Next();
        ASSERT_FALSE(rows.Eof());
        ASSERT_EQ(Fields(rows)[0].AsString(), std::to_string(n - 1));
        ASSERT_EQ(Fields(rows)[1].AsString(), "t" + std::to_string(n - 1));
      }
      rows.Next();
      EXPECT_EQ(Fields(rows)[0].AsString(), "5002");
      EXPECT_TRUE(Fields(rows)[1].IsNull());
      rows.Next();
      EXPECT_TRUE(rows.Eof());
      query.Close();
      const int fills = static_cast<int>((5002 + per_block - 1) / per_block) + 1;
      EXPECT_EQ(Count(on_fake.fake.Log(), "SQLBindCol(stmt2,1,"), offsets == "honour" || storage.shared ? 1 : fills);
    }
  }
  // A value whose bytes are those of the indicators the check fills the
  // template with.
  {
    QueryOnFake on_fake("column b 4 0\nbindoffset ignore\nrow -1515870811\n");
    on_fake.query.SetCursorType(CursorType::kForwardOnly);
    on_fake.query.SetSQLText("select b from t");
    QueryRows rows = OpenRows(on_fake.query);
    EXPECT_EQ(Fields(rows)[0].AsString(), "-1515870811");
  }
  QueryOnFake on_fake("column n 4 0\nbindoffset stale\nrows 5000 #\n");
  Query& query = on_fake.query;
  query.SetCursorType(CursorType::kForwardOnly);
  query.SetSQLText("select n from t");
  QueryRows rows = OpenRows(query);
  const int per_block = static_cast<int>(query.CurrentBlock().Capacity());
  for (int n = 1; n < per_block; ++n) rows.Next();
  EXPECT_EQ(Fields(rows)[0].AsString(), std::to_string(per_block));
  EXPECT_THAT([&] { rows.Next(); },
              ThrowsMessage<OdbcError>(StrEq("Fetching row " + std::to_string(per_block + 1) +
                                             " failed: the driver did not write the rows where the bind offset "
                                             "placed them")));
}

// A fetch that fails, or a row of a block whose status is an error, fails the
// move onto it: every row before it is read first, as the driver delivered it.
TEST_F(QueryTest, AFailedFetchFailsTheMoveOntoItsFirstRow) {
  const std::string link_lost = "ODBC32 error ODBC32 error 08S01 : link lost\r\n : link lost\r\n";
  struct Case {
    std::string script;
    int rows_before;
  } cases[] = {
      {"rc SQLFetchScroll#2 -1\ndiag SQLFetchScroll#2 08S01 link lost\n", 0},  // 0: a whole block
      {"rowarray refuse\nrc SQLFetchScroll#21 -1\ndiag SQLFetchScroll#21 08S01 link lost\n", 20},
      {"rowerror 25 08S01 link lost\n", 24},
      {"rowerror 21 08S01 link lost\n", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    QueryOnFake on_fake("column n 4 0\nrows 3000 #\n" + c.script);
    Query& query = on_fake.query;
    query.SetCursorType(CursorType::kForwardOnly);
    query.SetSQLText("select n from t");
    QueryRows rows = OpenRows(query);
    const int rows_before = c.rows_before > 0 ? c.rows_before : static_cast<int>(query.CurrentBlock().Capacity());
    for (int i = 1; i < rows_before; ++i) rows.Next();
    EXPECT_EQ(Fields(rows)[0].AsString(), std::to_string(rows_before));
    EXPECT_THAT([&] { rows.Next(); }, ThrowsMessage<OdbcError>(StrEq(link_lost)));
  }
  // On the first row, the open fails; so does a block fetch that succeeds
  // without saying how many rows it delivered.
  const std::pair<std::string, std::string> first_rows[] = {
      {"rowerror 1 08S01 link lost\n", link_lost},
      {"norowsfetched\n", "Fetching row 1 failed: the driver reported success but delivered no row"},
  };
  for (const auto& [script, message] : first_rows) {
    QueryOnFake on_fake("column n 4 0\nrows 30 #\n" + script);
    on_fake.query.SetCursorType(CursorType::kForwardOnly);
    on_fake.query.SetSQLText("select n from t");
    EXPECT_THAT([&] { OpenRows(on_fake.query); }, ThrowsMessage<OdbcError>(StrEq(message)));
  }
}

// A driver without SQLFetchScroll says so (IM001) on the first call; a
// forward-only result is then read with SQLFetch, in blocks where the driver
// allows them and row by row where not. A scrollable cursor cannot be.
TEST_F(QueryTest, ADriverWithoutSQLFetchScrollIsReadWithSQLFetch) {
  const std::string missing = "rc SQLFetchScroll -1\ndiag SQLFetchScroll IM001 Driver does not support this function\n";
  for (const std::string driver : {"", "rowarray refuse\n", "info 77 02.50\n"}) {
    SCOPED_TRACE(driver);
    QueryOnFake on_fake("column n 4 0\nrows 45 #\n" + missing + driver);
    Query& query = on_fake.query;
    query.SetCursorType(CursorType::kForwardOnly);
    query.SetSQLText("select n from t");
    QueryRows rows = OpenRows(query);
    std::string values;
    for (; !rows.Eof(); rows.Next()) values += Fields(rows)[0].AsString() + ",";
    EXPECT_THAT(values, StartsWith("1,2,3,"));
    EXPECT_THAT(values, ::testing::EndsWith(",44,45,"));
    EXPECT_EQ(Count(on_fake.fake.Log(), "SQLFetchScroll("), 1) << "asked once";
  }
  QueryOnFake on_fake("info 167 =57927\ncolumn n 4 0\nrows 45 #\n" + missing);
  on_fake.query.SetSQLText("with w as (select n from t) select n from w");
  EXPECT_THAT([&] { OpenRows(on_fake.query); },
              ThrowsMessage<DatabaseError>(
                  StrEq("The driver cannot fetch from a scrollable cursor: it does not offer SQLFetchScroll")));
}

// Where a driver gives no size for a text column where it is asked (the
// column length of an ODBC 2 driver, the display size of an ODBC 3 one), the
// display size and then SQLDescribeCol's column size serve.
TEST_F(QueryTest, SizesTheDriverDoesNotGiveWhereAskedComeFromElsewhere) {
  struct Case {
    std::string driver;
    int size;
    const char* asks;  // the requests after the type, in order
  } cases[] = {
      {"colattr 1 3 0\ninfo 77 02.50\n", 40, "3,6"},
      {"colattr 1 3 0\ncolattr 1 6 0\ninfo 77 02.50\n", 40, "3,6,d"},
      {"colattr 1 6 -1\n", 40, "6,d"},
      {"", 40, "6"},  // the size asked is there: nothing more
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    QueryOnFake on_fake("column s 12 40\nrows 1 abc\n" + c.driver);
    on_fake.query.SetSQLText("select s from t");
    const QueryRows rows = OpenRows(on_fake.query);
    ASSERT_EQ(FieldCount(rows), 1);
    EXPECT_EQ(Fields(rows)[0].size(), c.size);
    EXPECT_EQ(Fields(rows)[0].AsString(), "abc");
    std::string asks;
    const std::string log = on_fake.fake.Log();
    for (size_t at = log.find("SQLColAttribute(stmt2,1,"); at != std::string::npos;
         at = log.find("SQLColAttribute(stmt2,1,", at + 1)) {
      const std::string field = log.substr(at + 24, log.find(')', at) - at - 24);
      if (field == "3" || field == "6") asks += (asks.empty() ? "" : ",") + field;
    }
    if (log.find("SQLDescribeCol(stmt2,1)") != std::string::npos) asks += ",d";
    EXPECT_EQ(asks, c.asks);
  }
  // A column no request can size still gets no field.
  QueryOnFake on_fake("column s 12 0\ncolumn n 4 0\nrows 1 abc|1\n");
  on_fake.query.SetSQLText("select s, n from t");
  EXPECT_EQ(FieldCount(OpenRows(on_fake.query)), 1);
}

// A block keeps to its memory budget of about 256 KiB: narrow rows come 500
// to a block, wide ones as many as fit, and a row wider than the budget alone.
TEST_F(QueryTest, ABlockKeepsToItsMemoryBudget) {
  std::string wide;  // 8 columns of 8000 characters: each of up to 32 KB in the driver's UTF-8
  for (int i = 0; i < 8; ++i) wide += "column w" + std::to_string(i) + " 12 8000\n";
  const std::pair<std::string, size_t> cases[] = {
      {"column n 4 0\n", 500},
      {"column w 12 2000\n", 32},  // 8,001 bytes and an indicator a row
      {wide, 1},
  };
  for (const auto& [columns, per_block] : cases) {
    QueryOnFake on_fake(columns + "rows 3 1\n");
    on_fake.query.SetCursorType(CursorType::kForwardOnly);
    on_fake.query.SetSQLText("select * from t");
    QueryRows rows = OpenRows(on_fake.query);
    EXPECT_EQ(on_fake.query.CurrentBlock().Capacity(), per_block) << columns;
    // Where blocks are fetched, a fetch call asks for as many rows.
    if (per_block > 1) {
      EXPECT_TRUE(FetchesBlocksOf(on_fake.fake.Log(), per_block)) << columns;
    }
    EXPECT_EQ(rows.Walk(), 3);
  }
}

// "select " within the first ten characters makes a statement one that
// reads its rows once.
TEST(StatementTextTest, AStatementThatReadsItsRowsOnce) {
  const std::pair<const char*, bool> cases[] = {
      {"select * from t", true},  {"SELECT a FROM t", true},     {"  (select 1)", true},
      {"   Select x", true},      {"with w as (select 1)", false}, {"selected", false},
      {"call p()", false},        {"", false},                   {"update t set a=1 where b in (select 1)", false},
  };
  for (const auto& [sql, once] : cases) EXPECT_EQ(ReadsRowsOnce(sql), once) << sql;
}

// Each ":name" outside quotes is a parameter marker, "::" a colon; every
// line ends with CR LF.
TEST(StatementTextTest, TheParameterScan) {
  struct Case {
    const char* sql;
    const char* prepared;
    std::vector<std::string> params;
  };
  const Case cases[] = {
      {"SELECT * FROM t WHERE d = '12:30'", "SELECT * FROM t WHERE d = '12:30'\r\n", {}},
      {"SELECT a::int FROM t", "SELECT a:int FROM t\r\n", {}},
      {"SELECT * FROM t WHERE a = :x", "SELECT * FROM t WHERE a = ?\r\n", {"x"}},
      {"select :a,:b from s.t", "select ?,? from s.t\r\n", {"a", "b"}},
      {"select :'a b' from t", "select ? from t\r\n", {"a b"}},
      {"line one\r\nline two\nthree\rfour", "line one\r\nline two\r\nthree\r\nfour\r\n", {}},
  };
  for (const Case& c : cases) {
    const ScannedStatement scanned = ScanStatement(c.sql);
    EXPECT_EQ(scanned.text, c.prepared) << c.sql;
    EXPECT_EQ(scanned.parameters, c.params) << c.sql;
  }
}

// Long data is read only as far as the caller uses it: a memo's first
// characters, and no long binary value at all when it asks for none.
TEST_F(QueryTest, LongDataIsReadAsFarAsItIsUsed) {
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole" : "as used");
    QueryOnFake on_fake("column memo -1 0\ncolumn doc -4 0\nrow \\R20000m|\\R30000b\nrow \\N|\\N\n");
    Query& query = on_fake.query;
    query.SetCursorType(CursorType::kForwardOnly);
    LongDataUse use;
    std::vector<bool> reads = {true, true};
    if (!whole) {
      use.memo_field_bytes = 10;
      reads[1] = false;
    }
    query.SetSQLText("select * from t");
    QueryRows rows = OpenRows(query, use, reads);
    if (whole) {
      EXPECT_EQ(Fields(rows)[0].AsString(), std::string(20000, 'm'));
      EXPECT_EQ(Fields(rows)[1].AsString(), std::string(30000, 'b'));
    } else {
      EXPECT_THAT(Fields(rows)[0].AsString(), StartsWith(std::string(10, 'm')));
      EXPECT_LT(Fields(rows)[0].AsString().size(), 8191u);
      EXPECT_TRUE(Fields(rows)[1].IsNull());
    }
    rows.Next();
    EXPECT_TRUE(Fields(rows)[0].IsNull());
    rows.Next();
    EXPECT_TRUE(query.Eof());
    query.Close();
    std::string log = on_fake.fake.Log();
    EXPECT_EQ(Count(log, "SQLGetData(stmt2,1,"), whole ? 3 + 1 : 1 + 1);
    EXPECT_EQ(Count(log, "SQLGetData(stmt2,2,"), whole ? 4 + 1 : 0);
  }
  // With nothing to read after each fetch, a long binary column does not keep
  // the rows from coming in blocks.
  QueryOnFake on_fake("column id 4 0\ncolumn doc -4 0\nrows 30 #|\\R30000b\n");
  on_fake.query.SetCursorType(CursorType::kForwardOnly);
  on_fake.query.SetSQLText("select * from t");
  QueryRows walk = OpenRows(on_fake.query, LongDataUse{}, {true, false});
  EXPECT_TRUE(FetchesBlocksOf(on_fake.fake.Log(), on_fake.query.CurrentBlock().Capacity()));
  int rows = 0;
  for (; !walk.Eof(); walk.Next()) EXPECT_EQ(Fields(walk)[0].AsString(), std::to_string(++rows));
  EXPECT_EQ(rows, 30);
  on_fake.query.Close();
  EXPECT_EQ(Count(on_fake.fake.Log(), "SQLGetData("), 0);
}

TEST_F(QueryTest, AStatementCursorFetchesAbsoluteRowsWithoutDeletionsSeen) {
  Connect("info 167 =57927\ncolumn n 4 0\nrows 45 #\n");  // every static cursor bit
  query_.SetSQLText("with t as (select 1) select n from t");
  EXPECT_EQ(OpenRows(query_).Walk(), 45);
  std::string log = QueryCalls();
  EXPECT_NE(log.find(Call("SQLSetStmtAttr", "stmt2", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, SQL_IS_UINTEGER)),
            std::string::npos);
  for (int r = 1; r <= 46; ++r) {
    EXPECT_NE(log.find(Call("SQLFetchScroll", "stmt2", SQL_FETCH_ABSOLUTE, r)), std::string::npos) << r;
  }
  EXPECT_EQ(Count(log, Call("SQLFetchScroll", "stmt2", SQL_FETCH_NEXT, 0)), 0);
}

TEST_F(QueryTest, WithDeletionsSeenBlocksAfterTheFirstContinueWithNext) {
  Connect("info 167 =57927\ninfo 168 =32\ncolumn n 4 0\nrows 45 #\n");
  query_.SetSQLText("update-free statement returning rows");
  EXPECT_EQ(OpenRows(query_).Walk(), 45);
  std::string log = QueryCalls();
  EXPECT_EQ(Count(log, "SQLFetchScroll(stmt2," + std::to_string(SQL_FETCH_ABSOLUTE) + ","), 1) << "only row 1 of block 0 is absolute";
  EXPECT_NE(log.find(Call("SQLFetchScroll", "stmt2", SQL_FETCH_ABSOLUTE, 1)), std::string::npos);
  EXPECT_EQ(Count(log, Call("SQLFetchScroll", "stmt2", SQL_FETCH_NEXT, 0)), 45);
}

TEST_F(QueryTest, TwoRefusedPreparesAreRetriedThenChecked) {
  Connect("info 150 =0\ncolumn n 4 0\nrows 1 1\nrc SQLPrepare#1 -1\nrc SQLPrepare#2 -1\n");
  query_.SetCursorType(CursorType::kForwardOnly);
  query_.SetSQLText("select n from t");
  OpenRows(query_);
  std::string log = QueryCalls();
  const std::string prepare = "SQLPrepare(stmt2,\"select n from t\\r\\n\")\n";
  EXPECT_NE(log.find(prepare +
                     Call("SQLSetStmtAttr", "stmt2", SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, SQL_IS_UINTEGER) +
                     "\n" + prepare +
                     Call("SQLSetStmtAttr", "stmt2", SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY, SQL_IS_INTEGER) +
                     "\n" + prepare),
            std::string::npos)
      << log;
  EXPECT_FALSE(query_.Eof());
  query_.Close();

  fake_.Script("rc SQLPrepare -1\ndiag SQLPrepare 42000 syntax error\n");
  EXPECT_THROW(OpenRows(query_), OdbcError);
  ExpectClosed(query_, fake_.Log());
}

TEST_F(QueryTest, AParameterStopsTheOpenBeforeExecution) {
  Connect("column n 4 0\n");
  query_.SetSQLText("SELECT * FROM t WHERE a = :x");
  EXPECT_THAT([&] { OpenRows(query_); }, ThrowsMessage<DatabaseError>(StrEq("No value for parameter 'x'")));
  std::string log = QueryCalls();
  EXPECT_NE(log.find("SQLPrepare(stmt2,\"SELECT * FROM t WHERE a = ?\\r\\n\")"), std::string::npos) << log;
  EXPECT_EQ(log.find("SQLExecute"), std::string::npos);
  EXPECT_NE(log.find(Call("SQLFreeHandle", SQL_HANDLE_STMT, "stmt2")), std::string::npos);
}

// A statement without result columns has run, once, and has no result to
// export: the open fails whatever the driver would answer a fetch with, and
// no other statement is run to describe it.
TEST_F(QueryTest, AStatementWithoutColumnsRunsOnceAndFails) {
  const std::pair<const char*, const char*> cases[] = {
      {"DELETE FROM t WHERE k = 1", ""},
      {"INSERT INTO t VALUES (1, 10)", "rc SQLFetchScroll 100\n"},  // psqlodbc: no data at the fetch
      {"UPDATE t SET k = 2", "rc SQLFetchScroll -1\ndiag SQLFetchScroll 24000 Invalid cursor state\n"},
      {"SELECT FROM t", "describeafterexecute\n"},
  };
  for (const auto& [sql, driver] : cases) {
    QueryOnFake on_fake(std::string(driver) + "column k 4 0\ndiagcount resultcols 0\ndiagcount resultcols 0\nrows 2 #\n");
    on_fake.query.SetSQLText(sql);
    EXPECT_THAT([&] { OpenRows(on_fake.query); },
                ThrowsMessage<DatabaseError>(StrEq("The statement returned no result columns")))
        << sql;
    const std::string log = on_fake.fake.Log();
    EXPECT_EQ(Count(log, "SQLExecute(stmt2)"), 1) << sql << ": the statement ran, once\n" << log;
    EXPECT_EQ(log.find("SQLExecDirect"), std::string::npos) << sql << "\n" << log;
    EXPECT_EQ(log.find("SQLBindCol(stmt2"), std::string::npos) << sql << "\n" << log;
    EXPECT_EQ(log.find("SQLFetchScroll(stmt2"), std::string::npos) << sql << "\n" << log;
    EXPECT_EQ(log.find("SQLFetch(stmt2"), std::string::npos) << sql << "\n" << log;
    ExpectClosed(on_fake.query, log);
  }
  // A statement with a parameter still fails for the parameter, unrun, on a
  // driver that describes a statement only once it has run.
  QueryOnFake on_fake("describeafterexecute\ncolumn k 4 0\n");
  on_fake.query.SetSQLText("DELETE FROM t WHERE k = :k");
  EXPECT_THAT([&] { OpenRows(on_fake.query); }, ThrowsMessage<DatabaseError>(StrEq("No value for parameter 'k'")));
  EXPECT_EQ(on_fake.fake.Log().find("SQLExecute"), std::string::npos);
}

// After the last row every further result is asked for: counts of
// statements without columns are passed over; a result with columns, or an
// error, fails the move past the last row, after the rows before it. A
// driver without SQLMoreResults (IM001) has one result.
TEST_F(QueryTest, EveryResultAfterTheFirstIsAccountedFor) {
  const std::string second = "The statement returned a second result set; only one can be exported";
  const std::string signal = "ODBC32 error ODBC32 error 45000 : raised\r\n : raised\r\n";
  struct Case {
    const char* what;
    std::string script;
    int rows;
    std::string error;  // empty: the end
  };
  const Case cases[] = {
      {"one result", "", 45, ""},
      {"row counts after it", "results 0 0\n", 45, ""},
      {"a second result set", "results 2\n", 45, second},
      {"a result set after a row count", "results 0 1\n", 45, second},
      {"an error on the third result", "results 0 0\nrc SQLMoreResults#2 -1\ndiag SQLMoreResults#2 45000 raised\n",
       45, signal},
      {"an error without a record", "rc SQLMoreResults -1\n", 45,
       "SQLMoreResults failed without a diagnostic record (return code -1)"},
      {"no SQLMoreResults", "rc SQLMoreResults -1\ndiag SQLMoreResults IM001 Driver does not support this function\n",
       45, ""},
      {"row by row", "rowarray refuse\nresults 3\n", 45, second},
      {"an empty result, then an error", "rc SQLMoreResults -1\ndiag SQLMoreResults 45000 raised\n", 0, signal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QueryOnFake on_fake("column n 4 0\n" + (c.rows > 0 ? "rows " + std::to_string(c.rows) + " #\n" : "") + c.script);
    Query& query = on_fake.query;
    query.SetCursorType(CursorType::kForwardOnly);
    query.SetSQLText("select n from t");
    int rows = 0;
    try {
      QueryRows walk = OpenRows(query);
      for (; !walk.Eof(); walk.Next()) ++rows;
      EXPECT_EQ(c.error, "");
    } catch (const std::exception& failure) {
      EXPECT_EQ(failure.what(), c.error);
    }
    EXPECT_EQ(rows, c.rows);
    const std::string log = on_fake.fake.Log();
    // Asked once the rows are done, and never before.
    EXPECT_GT(log.find("SQLMoreResults(stmt2)"), log.rfind("SQLFetchScroll(stmt2")) << log;
  }
}

// A driver that describes a statement only once it has run: the statement
// runs once, and is described by itself.
TEST_F(QueryTest, AStatementDescribedOnlyAfterItRanRunsOnce) {
  Connect("describeafterexecute\ncolumn k 4 0\ncolumn s 12 5\nrows 2 #|s#\n");
  query_.SetSQLText("SELECT k, s FROM t");
  QueryRows rows = OpenRows(query_);
  const std::string log = QueryCalls();
  EXPECT_EQ(Count(log, "SQLExecute(stmt2)"), 1) << log;
  EXPECT_EQ(log.find("SELECT * FROM"), std::string::npos) << log;
  ASSERT_EQ(FieldCount(rows), 2);
  EXPECT_EQ(Fields(rows)[1].AsString(), "s1");
  EXPECT_EQ(rows.Walk(), 2);
}

// A name goes into the setup file's lists and into messages: a line break or
// other control character of it is a blank, before the names are made unique.
TEST_F(QueryTest, ControlCharactersOfANameAreBlanks) {
  Connect("column qty\\r\\n[setup] 4 0\ncolumn qty\\s\\s[setup] 4 0\ncolumn a\\tb 4 0\nrows 1 1|2|3\n");
  query_.SetSQLText("select * from t");
  OpenRows(query_);
  std::vector<std::string> names;
  for (const DescribedColumn& column : query_.Columns()) names.push_back(column.name);
  EXPECT_EQ(names, (std::vector<std::string>{"qty  [setup]", "qty  [setup]_1", "a b"}));
}

TEST_F(QueryTest, ColumnsWithoutAUsableFieldFailAfterExecution) {
  const std::pair<const char*, const char*> cases[] = {
      {"column - 4 0\nrows 1 1\n", "FResultQuery1: Field name missing"},
      {"column b -2 0\nrows 1 x\n", "Invalid field size"},
  };
  for (const auto& [script, message] : cases) {
    QueryOnFake on_fake(script);
    on_fake.query.SetSQLText("select 1");
    EXPECT_THAT([&] { OpenRows(on_fake.query); }, ThrowsMessage<DatabaseError>(StrEq(message)));
    EXPECT_NE(on_fake.fake.Log().find("SQLExecute(stmt2)"), std::string::npos) << message;
    ExpectClosed(on_fake.query, on_fake.fake.Log());
  }
}

TEST_F(QueryTest, TheFieldModel) {
  Connect(
      "column ID 4 0\n"             // integer
      "column id -5 0\n"            // BIGINT: described and fetched, but no field
      "column id 12 20\n"           // a second "id" field
      "column price 3 12\n"         // DECIMAL: text with the driver's characters
      "column qty 5 0\n"
      "column r 7 0\n"
      "column d 9 0\n"              // the verbose date-time code
      "column t 10 0\n"
      "column flag -7 1\n"
      "column bin -3 16\n"
      "column memo -1 0\n"
      "column big 12 10000\n"       // longer than 8192: long data
      "column w -9 7\n"
      "column empty 1 0\n"          // size 0: no field
      "column g -11 36\n"
      "rows 1 1|2|x|1.50|3|2.5|2008-07-17|10:00:00|1|ab|memo|big|wide|\\N|12345678-9abc-def0-1234-56789abcdef0\n");
  query_.SetSQLText("select * from t");
  const QueryRows rows = OpenRows(query_);
  struct Expected {
    FieldType type;
    const char* name;
    int size, width;
  };
  const Expected expected[] = {
      {FieldType::kInteger, "ID", 0, 10},  {FieldType::kString, "id_1", 20, 20}, {FieldType::kString, "price", 12, 12},
      {FieldType::kSmallint, "qty", 0, 10}, {FieldType::kFloat, "r", 0, 10},     {FieldType::kDateTime, "d", 0, 18},
      {FieldType::kTime, "t", 0, 10},      {FieldType::kBoolean, "flag", 0, 5},  {FieldType::kVarBytes, "bin", 16, 10},
      {FieldType::kMemo, "memo", 0, 10},   {FieldType::kLongText, "big", 0, 10},     {FieldType::kString, "w", 7, 7},
      {FieldType::kString, "g", 38, 38},
  };
  ASSERT_EQ(FieldCount(rows), 13);
  for (int i = 0; i < 13; ++i) {
    const TestField f = Fields(rows)[i];
    EXPECT_EQ(f.type(), expected[i].type) << i;
    EXPECT_EQ(f.name(), expected[i].name) << i;
    EXPECT_EQ(f.size(), expected[i].size) << i;
    EXPECT_EQ(f.display_width(), expected[i].width) << i;
  }
  EXPECT_EQ(Fields(rows)[1].number(), 3) << "fields after a column without field move up";
  EXPECT_EQ(Fields(rows)[12].AsString(), "{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
  std::string log = QueryCalls();
  EXPECT_NE(log.find(Call("SQLBindCol", "stmt2", 2, SQL_C_DEFAULT, 1)), std::string::npos) << "BIGINT still bound, as SQL_C_DEFAULT";
  EXPECT_NE(log.find(Call("SQLBindCol", "stmt2", 14, SQL_C_CHAR, 1)), std::string::npos) << "a size-0 column is still bound";
  EXPECT_NE(log.find(Call("SQLBindCol", "stmt2", 10, SQL_C_BINARY, 17)), std::string::npos) << log;
  EXPECT_EQ(log.find("SQLBindCol(stmt2,11,"), std::string::npos) << "long data is not bound";
  EXPECT_NE(log.find(Call("SQLColAttribute", "stmt2", 1, SQL_DESC_NAME) + "\n" + Call("SQLColAttribute", "stmt2", 1, SQL_DESC_TYPE) +
                         "\n" + Call("SQLColAttribute", "stmt2", 1, SQL_DESC_UNSIGNED) + "\n" +
                         Call("SQLColAttribute", "stmt2", 2, SQL_DESC_NAME)),
            std::string::npos)
      << "no size asked of an integer, only whether its values are unsigned";
}

TEST_F(QueryTest, ValuesOfTheCurrentRow) {
  Connect("column c 1 5\ncolumn v 12 10\ncolumn s 5 0\ncolumn i 4 0\ncolumn f 8 0\ncolumn d 9 0\n"
          "row ab   ||-5|-2147483648|\\N|2008-07-17\n"
          "row \\N|\\N|200|\\N|0.25|2008-07-17 18:00:00.500000000\n"
          "row x|y|0|0|1|0000-00-00 06:00:00\n");
  query_.SetCursorType(CursorType::kForwardOnly);
  query_.SetSQLText("select * from t");
  QueryRows rows = OpenRows(query_);
  EXPECT_EQ(Fields(rows)[0].AsString(), "ab   ");
  EXPECT_EQ(Fields(rows)[1].AsString(), "") << "an empty value counts as NULL";
  EXPECT_TRUE(Fields(rows)[1].IsNull());
  EXPECT_EQ(Fields(rows)[2].AsString(), "-5");
  EXPECT_EQ(Fields(rows)[3].AsString(), "-2147483648");
  EXPECT_EQ(Fields(rows)[4].AsFloat(), 0.0);
  EXPECT_EQ(Fields(rows)[5].AsDateTime(), 39646.0);
  rows.Next();
  EXPECT_EQ(Fields(rows)[0].AsString(), "");
  EXPECT_EQ(Fields(rows)[2].AsString(), "200");
  EXPECT_EQ(Fields(rows)[3].AsString(), "");
  EXPECT_EQ(Fields(rows)[4].AsFloat(), 0.25);
  EXPECT_NEAR(Fields(rows)[5].AsDateTime(), 39646.75 + 0.5 / 86400, 1e-9);
  rows.Next();
  EXPECT_EQ(Fields(rows)[5].AsDateTime(), 0.25);
  rows.Next();
  EXPECT_TRUE(query_.Eof());
  EXPECT_EQ(Fields(rows)[0].AsString(), "x") << "the last row stays current";
}

// Integers reach the caller exactly, however wide the driver holds them and
// whether or not they are signed: an ODBC 3 driver with 64-bit integers in
// its type table gives every integer as 64 bits (unsigned for an unsigned
// BIGINT); other drivers, which may know no 64-bit C type, as wide as
// declared, unsigned where the column says so.
TEST(QueryIntegerTest, IntegersAreReadAsWideAsTheDriverHoldsThem) {
  const std::string wide = "info 77 03.00\ntypeinfo -5 -5\ntypeinfo 4 4\n";
  const std::string v3_narrow = "info 77 03.00\ntypeinfo 4 4\n";  // a data-file driver without BIGINT
  const std::string v2 = "info 77 02.50\n";
  struct Case {
    std::string driver;
    int sql_type;
    bool is_unsigned;
    const char* value;
    SQLSMALLINT c_type;
    int bytes;
  } cases[] = {
      {wide, SQL_SMALLINT, false, "70000", SQL_C_SBIGINT, 8},  // SQLite holds more than declared
      {wide, SQL_SMALLINT, true, "65535", SQL_C_SBIGINT, 8},
      {wide, SQL_TINYINT, true, "255", SQL_C_SBIGINT, 8},
      {wide, SQL_INTEGER, false, "-5000000000", SQL_C_SBIGINT, 8},
      {wide, SQL_INTEGER, true, "4294967295", SQL_C_SBIGINT, 8},
      {wide, SQL_BIGINT, false, "-9223372036854775808", SQL_C_SBIGINT, 8},
      {wide, SQL_BIGINT, true, "18446744073709551615", SQL_C_UBIGINT, 8},
      {v3_narrow, SQL_SMALLINT, true, "65535", SQL_C_USHORT, 2},
      {v3_narrow, SQL_INTEGER, false, "-2147483648", SQL_C_LONG, 4},
      {v3_narrow, SQL_INTEGER, true, "4294967295", SQL_C_ULONG, 4},
      {v2, SQL_SMALLINT, false, "-32768", SQL_C_SHORT, 2},
      {v2, SQL_SMALLINT, true, "65535", SQL_C_USHORT, 2},
      {v2, SQL_INTEGER, false, "-2147483648", SQL_C_LONG, 4},
      {v2, SQL_INTEGER, true, "4294967295", SQL_C_ULONG, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver + std::to_string(c.sql_type) + " " + c.value);
    QueryOnFake on_fake(c.driver + "column n " + std::to_string(c.sql_type) + " 0\ncolattr 1 " +
                        std::to_string(SQL_DESC_UNSIGNED) + " " + (c.is_unsigned ? "1" : "0") + "\nrow " + c.value +
                        "\nrow \\N\n");
    Query& query = on_fake.query;
    query.SetLongNumbers(true);
    query.SetSQLText("select n from t");
    QueryRows rows = OpenRows(query);
    EXPECT_EQ(Fields(rows)[0].AsString(), c.value);
    rows.Next();
    EXPECT_TRUE(Fields(rows)[0].IsNull());
    query.Close();
    EXPECT_THAT(on_fake.fake.Log(), ::testing::HasSubstr(Call("SQLBindCol", "stmt2", 1, c.c_type, c.bytes)));
  }
}

TEST_F(QueryTest, AValueWithoutTerminatingZeroStaysInsideItsColumn) {
  // Some drivers fill the whole buffer of a value that is too long, with no zero.
  // A VARCHAR(3) has room for three characters of up to four bytes each.
  Connect("column a 12 3\ncolumn b 12 3\nrow abcdefghijklmnop|xyz\nunterminated\n");
  query_.SetCursorType(CursorType::kForwardOnly);
  query_.SetSQLText("select * from t");
  const QueryRows rows = OpenRows(query_);
  EXPECT_EQ(Fields(rows)[0].AsString(), "abcdefghijklm");
  EXPECT_EQ(Fields(rows)[1].AsString(), "xyz");
}

// Long data is read in pieces after each fetch; the columns are unbound
// first only where the driver reads unbound columns after the last bound one
// alone and a long column stands before a bound one.
TEST_F(QueryTest, LongDataIsReadInPiecesAfterEachFetch) {
  struct Case {
    std::string driver;
    bool unbinds;
  } cases[] = {
      {"column memo -1 0\ncolumn id 4 0\nrow \\R20000m|1\nrow \\N|2\nrow short|3\n", true},
      {"column memo -1 0\ncolumn id 4 0\nrow \\R20000m|1\nrow \\N|2\nrow short|3\ninfo 81 =1\n", false},  // SQL_GD_ANY_COLUMN
      {"column id 4 0\ncolumn memo -1 0\nrow 1|\\R20000m\nrow 2|\\N\nrow 3|short\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    QueryOnFake on_fake("info 167 =57927\n" + c.driver);
    Query& query = on_fake.query;
    query.SetSQLText("with x as (select 1) select * from t");
    QueryRows rows = OpenRows(query);
    const int memo = Fields(rows)[0].name() == "memo" ? 0 : 1;
    const int memo_column = memo + 1;
    EXPECT_EQ(Fields(rows)[memo].AsString(), std::string(20000, 'm'));
    rows.Next();
    EXPECT_EQ(Fields(rows)[memo].AsString(), "");
    rows.Next();
    EXPECT_EQ(Fields(rows)[memo].AsString(), "short");
    EXPECT_EQ(Fields(rows)[1 - memo].AsString(), "3");
    query.Close();
    std::string log = on_fake.fake.Log();
    std::string first_row = log.substr(log.find(Call("SQLFetchScroll", "stmt2", SQL_FETCH_ABSOLUTE, 1)));
    const std::string get_data = Call("SQLGetData", "stmt2", memo_column, SQL_C_CHAR, 8192) + "\n";
    EXPECT_EQ(first_row.substr(0, first_row.find(Call("SQLFetchScroll", "stmt2", SQL_FETCH_ABSOLUTE, 2))),
              Call("SQLFetchScroll", "stmt2", SQL_FETCH_ABSOLUTE, 1) + "\n" +
                  (c.unbinds ? Call("SQLFreeStmt", "stmt2", SQL_UNBIND) + "\n" : "") +
                  Call("SQLSetPos", "stmt2", 1, SQL_POSITION, SQL_LOCK_NO_CHANGE) + "\n" + get_data + get_data +
                  get_data +
                  (c.unbinds ? Call("SQLBindCol", "stmt2", 2 - memo, SQL_C_LONG, 4) + "\n" : ""));
  }
}

}  // namespace
}  // namespace odbc2vok::source
