/*
 * Checks what a Database learns about its driver while it opens: the preferred cursor type,
 * whether the driver is version 3, whether deletions are seen, and the table of types. A test
 * scripts the fake's answers to information requests and its type rows, opens the database, and
 * reads the result through Driver(). The log of calls then shows how the type table was bound and
 * fetched, including the second attempt after a refused fetch.
 */
#include "source/driver_info.h"

#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include "source/database.h"
#include "source/errors.h"
#include "source/session.h"
#include "source/odbc_headers.h"
#include "support/fake_dm.h"

namespace odbc2vok::source {
namespace {

using testing_support::Call;
using testing_support::FakeDriverManager;

// Opens a connection on a driver that answers as |script| says.
class DriverInfoTest : public ::testing::Test {
 protected:
  // Scripting has to come before Open, because the description is read during the open. The
  // reference returned comes from |database_|, which the fixture keeps alive for the whole test.
  const DriverInfo& Describe(const std::string& script) {
    fake_.Script(script);
    database_.SetDataSourceName("demo");
    database_.SetLoginPrompt(nullptr);
    database_.Open();
    return database_.Driver();
  }

  FakeDriverManager fake_;
  DatabaseLayer layer_;
  Database database_;
};

// With all these bits a keyset cursor is preferred; the cases below show that losing
// SQL_CA1_BULK_ADD alone is enough to pass it over.
constexpr long kKeysetAll = SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_LOCK_NO_CHANGE |
                            SQL_CA1_POS_POSITION | SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_BULK_ADD;
// The static cursor's mask is a different one: it has the POSITIONED and SELECT_FOR_UPDATE bits
// where the keyset mask has POS_UPDATE, POS_DELETE and BULK_ADD.
constexpr long kStaticAll = SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE | SQL_CA1_LOCK_NO_CHANGE |
                            SQL_CA1_POS_POSITION | SQL_CA1_POSITIONED_UPDATE | SQL_CA1_POSITIONED_DELETE |
                            SQL_CA1_SELECT_FOR_UPDATE;

// The text has to be a number as a whole: "3.x" starts with 3 and is still refused, as are the
// empty text and "abc".
TEST(DSNPropsVersionTest, VersionTexts) {
  const std::pair<const char*, bool> cases[] = {
      {"03.52", true}, {"03.00", true}, {"3", true}, {"02.50", false}, {"", false}, {"abc", false}, {"3.x", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(IsVersion3(text), expected) << text;
}

TEST_F(DriverInfoTest, PreferredCursorTypes) {
  struct Case {
    long keyset, statics;
    const char* dbms;
    int expected;
  };
  // The choice falls through step by step: a full keyset mask wins, a keyset short of one bit
  // gives way to a full static mask, and with both short it is forward-only. The last case has no
  // bits at all, so the DBMS name decides for the dynamic cursor.
  const Case cases[] = {
      {kKeysetAll, 0, "X", DriverInfo::kKeysetDriven},
      {kKeysetAll & ~SQL_CA1_BULK_ADD, kStaticAll, "X", DriverInfo::kStatic},
      {0, kStaticAll & ~SQL_CA1_SELECT_FOR_UPDATE, "X", DriverInfo::kForwardOnly},
      {0, 0, "Microsoft SQL Server", DriverInfo::kDynamic},
  };
  for (const Case& c : cases) {
    FakeDriverManager fake;
    DatabaseLayer layer;
    Database database;
    // Info 150 carries the keyset mask and info 167 the static one.
    fake.Script("info 150 =" + std::to_string(c.keyset) + "\ninfo 167 =" + std::to_string(c.statics) +
                "\ninfo 17 " + c.dbms + "\ninfo 77 03.00\n");
    database.SetDataSourceName("demo");
    database.SetLoginPrompt(nullptr);
    database.Open();
    EXPECT_EQ(database.Driver().preferred_cursor_type, c.expected) << c.dbms << " " << c.keyset;
    EXPECT_EQ(database.Driver().deletions_seen, std::string(c.dbms) == "Microsoft SQL Server");
  }
}

TEST_F(DriverInfoTest, TheDriverDescription) {
  const DriverInfo& props =
      Describe("info 17 PostgreSQL\ninfo 77 03.51\ninfo 29 `\ninfo 168 =32\ninfo 84 =1\n"
               "typeinfo 12 12\ntypeinfo 91 9\ntypeinfo -2 -2\n");
  EXPECT_TRUE(props.version3);
  EXPECT_TRUE(props.deletions_seen);
  // The lookup goes from a row's second number to its first: "typeinfo 91 9" turns 9 into 91.
  EXPECT_EQ(props.TypeLookup(9), 91);
  EXPECT_EQ(props.TypeLookup(-2), -2);
  EXPECT_EQ(props.TypeLookup(4), 4) << "a type the table lacks looks up as itself";
  std::string log = fake_.Log();
  // The three calls must be adjacent lines: column 16 is bound before the table is requested, and
  // the fetch follows.
  EXPECT_NE(log.find(Call("SQLBindCol", "stmt1", 16, SQL_C_SHORT, 2) + "\n" + Call("SQLGetTypeInfo", "stmt1", SQL_ALL_TYPES) +
                     "\nSQLFetch(stmt1)\n"), std::string::npos) << log;
}

TEST_F(DriverInfoTest, ADriverThatRefusesColumn16IsAskedAgainWithoutIt) {
  const DriverInfo& props =
      Describe("info 77 03.00\nrc SQLFetch#1 -1\ntypeinfo 12 12\ntypeinfo 91 9\n");
  // Two rows, not more: the refused first attempt leaves nothing behind in the table.
  ASSERT_EQ(props.type_table.size(), 2u);
  EXPECT_EQ(props.type_table[1].sql_data_type, 91) << "DATA_TYPE stands in for SQL_DATA_TYPE";
  std::string log = fake_.Log();
  size_t retry = log.find("SQLFetch(stmt1)\n" + Call("SQLFreeStmt", "stmt1", SQL_UNBIND) + "\n");
  ASSERT_NE(retry, std::string::npos) << log;
  // The search starts at the refused fetch, because the first attempt did bind column 16 and would
  // be found otherwise.
  EXPECT_EQ(log.find("SQLBindCol(stmt1,16", retry), std::string::npos);
}

TEST_F(DriverInfoTest, AVersion2DriverBindsFifteenColumns) {
  // Column 16 came with ODBC 3, so for version 02.50 it is left out from the start, without a
  // refused fetch first.
  const DriverInfo& props = Describe("info 77 02.50\ntypeinfo 12 12\n");
  EXPECT_FALSE(props.version3);
  EXPECT_EQ(fake_.Log().find("SQLBindCol(stmt1,16"), std::string::npos);
}

TEST_F(DriverInfoTest, ARefusedTypeTableFailsTheOpenAndClosesTheConnection) {
  fake_.Script("rc SQLGetTypeInfo -1\ndiag SQLGetTypeInfo HY000 no types\n");
  database_.SetDataSourceName("demo");
  database_.SetLoginPrompt(nullptr);
  // Unlike a refused first fetch, which is retried, a refused SQLGetTypeInfo ends the open.
  EXPECT_THROW(database_.Open(), OdbcError);
  EXPECT_FALSE(testing_support::HoldsConnection(fake_.Log()));
  EXPECT_NO_THROW(database_.SetCredentials({})) << "the database still takes itself for open";
  std::string log = fake_.Log();
  EXPECT_NE(log.find(Call("SQLFreeHandle", SQL_HANDLE_STMT, "stmt1")), std::string::npos) << "the release flag frees the statement";
  EXPECT_NE(log.find("SQLDisconnect(dbc1)"), std::string::npos);
}

}  // namespace
}  // namespace odbc2vok::source
