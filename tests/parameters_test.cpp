#include "source/parameters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "source/database.h"
#include "source/errors.h"
#include "source/odbc_headers.h"
#include "source/query.h"
#include "source/session.h"
#include "support/fake_dm.h"
#include "support/query_rows.h"

namespace odbc2vok::source {
namespace {

using ::testing::HasSubstr;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using testing_support::Call;
using testing_support::FakeDriverManager;
using testing_support::kPlainDriver;
using testing_support::OpenRows;

// A query on the fake driver manager scripted as |driver| (after the plain
// one), with a result column and a row, so that a statement that runs is
// read.
struct QueryOnFake {
  explicit QueryOnFake(const std::string& driver) {
    fake.Script(std::string(kPlainDriver) + "column n 4 0\nrows 1 #\n" + driver);
    database.SetDataSourceName("demo");
    database.SetLoginPrompt(nullptr);
  }
  // The calls of the statement, from its prepare on.
  std::string StatementCalls() const {
    const std::string log = fake.Log();
    return log.substr(log.find("SQLPrepare(stmt2"));
  }
  FakeDriverManager fake;
  DatabaseLayer layer;
  Database database;
  Query query{&database, "FResultQuery1"};
};

// Each marker bound as the driver describes it, else as text of the value's
// length; a name used twice bound to one value at both markers; the text the
// driver prepares has only the markers; and the values are there when the
// statement runs.
TEST(ParametersTest, EachMarkerIsBoundAsTheDriverDescribesItElseAsText) {
  const std::string sql = "select n from t where c = :cust and d >= :since or :CUST = ''";
  const ParameterValues values = {{"since", "2024-01-01"}, {"Cust", "O'Brien"}};
  const std::string prepared = "SQLPrepare(stmt2,\"select n from t where c = ? and d >= ? or ? = ''\\r\\n\")\n";
  const std::string executed = "SQLExecute(stmt2)\nparameter 1: O'Brien\nparameter 2: 2024-01-01\nparameter 3: O'Brien\n";
  struct Case {
    const char* driver;
    std::vector<std::string> binds;
  } cases[] = {
      // Described: a text type as long as the value where it is shorter, the
      // others as they are.
      {"param 12 5 0\nparam 91 10 0\nparam -9 20 0\n",
       {Call("SQLBindParameter", "stmt2", 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, 8, 7),
        Call("SQLBindParameter", "stmt2", 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, 11, 10),
        Call("SQLBindParameter", "stmt2", 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_WVARCHAR, 20, 0, 8, 7)}},
      // Not described: text of each value's length.
      {"",
       {Call("SQLBindParameter", "stmt2", 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, 8, 7),
        Call("SQLBindParameter", "stmt2", 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, 11, 10),
        Call("SQLBindParameter", "stmt2", 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, 8, 7)}},
      // Described as unknown: text as well.
      {"param 0 0 0\nparam 0 0 0\nparam 0 0 0\n",
       {Call("SQLBindParameter", "stmt2", 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, 8, 7),
        Call("SQLBindParameter", "stmt2", 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, 11, 10),
        Call("SQLBindParameter", "stmt2", 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 7, 0, 8, 7)}},
      // A decimal keeps its precision and scale; a driver that describes a
      // statement only once it has run gets its values first.
      {"param 3 10 2\nparam 93 19 0\nparam 1 3 0\ndescribeafterexecute\n",
       {Call("SQLBindParameter", "stmt2", 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2, 8, 7),
        Call("SQLBindParameter", "stmt2", 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 19, 0, 11, 10),
        Call("SQLBindParameter", "stmt2", 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 7, 0, 8, 7)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.driver);
    QueryOnFake on_fake(c.driver);
    on_fake.query.SetParameterValues(values);
    on_fake.query.SetSQLText(sql);
    OpenRows(on_fake.query);
    EXPECT_FALSE(on_fake.query.Eof());
    on_fake.query.Close();
    const std::string calls = on_fake.StatementCalls();
    std::string binds;
    for (int number = 1; number <= 3; ++number) {
      binds += Call("SQLDescribeParam", "stmt2", number) + "\n" + c.binds[static_cast<size_t>(number - 1)] + "\n";
    }
    EXPECT_EQ(calls.substr(0, prepared.size() + binds.size()), prepared + binds);
    EXPECT_THAT(calls, HasSubstr(executed));
    EXPECT_EQ(calls.find("SQLExecute(stmt2)"), calls.rfind("SQLExecute(stmt2)")) << "runs once\n" << calls;
  }
}

TEST(ParametersTest, AnEmptyValueIsTheEmptyText) {
  QueryOnFake on_fake("");
  on_fake.query.SetParameterValues({{"x", ""}});
  on_fake.query.SetSQLText("select n from t where c = :x");
  OpenRows(on_fake.query);
  const std::string calls = on_fake.StatementCalls();
  EXPECT_THAT(calls, HasSubstr(Call("SQLBindParameter", "stmt2", 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0,
                                    1, 0)));
  EXPECT_THAT(calls, HasSubstr("SQLExecute(stmt2)\nparameter 1: \n"));
}

// A value no marker takes, and a marker without a value, are refused before
// the driver is asked anything about the markers, and the statement never runs.
TEST(ParametersTest, ValuesAndMarkersThatDoNotMatchAreRefusedBeforeTheStatementRuns) {
  struct Case {
    const char* sql;
    ParameterValues values;
    const char* message;
  } cases[] = {
      {"select n from t where c = :cust", {{"cust", "a"}, {"custt", "b"}},
       "Parameter 'custt' of [params] is not in the statement"},
      {"select n from t", {{"cust", "a"}}, "Parameter 'cust' of [params] is not in the statement"},
      {"select n from t where c = :cust and d = :since", {{"cust", "a"}}, "No value for parameter 'since'"},
      // The misspelt name is named, rather than the parameter it leaves without a value.
      {"select n from t where c = :cust", {{"cutt", "a"}}, "Parameter 'cutt' of [params] is not in the statement"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    QueryOnFake on_fake("");
    on_fake.query.SetParameterValues(c.values);
    on_fake.query.SetSQLText(c.sql);
    EXPECT_THAT([&] { OpenRows(on_fake.query); }, ThrowsMessage<DatabaseError>(StrEq(c.message)));
    // Closed: an open query refuses new values.
    EXPECT_NO_THROW(on_fake.query.SetParameterValues(c.values));
    const std::string calls = on_fake.StatementCalls();
    for (const char* call : {"SQLDescribeParam", "SQLBindParameter", "SQLExecute", "SQLNumResultCols"}) {
      EXPECT_THAT(calls, ::testing::Not(HasSubstr(call))) << calls;
    }
    EXPECT_THAT(calls, HasSubstr(Call("SQLFreeHandle", SQL_HANDLE_STMT, "stmt2")));
  }
}

// A driver that refuses a binding fails the open with its own words, and
// the statement never runs.
TEST(ParametersTest, ARefusedBindingFailsTheOpen) {
  QueryOnFake on_fake("rc SQLBindParameter#2 -1\ndiag SQLBindParameter#2 HY104 [Fake] Invalid precision value\n");
  on_fake.query.SetParameterValues({{"a", "1"}, {"b", "2"}});
  on_fake.query.SetSQLText("select n from t where a = :a and b = :b");
  EXPECT_THAT([&] { OpenRows(on_fake.query); }, ThrowsMessage<OdbcError>(HasSubstr("Invalid precision value")));
  // Closed: the statement freed, and new values taken, which an open query refuses.
  EXPECT_THAT(on_fake.StatementCalls(), HasSubstr(Call("SQLFreeHandle", SQL_HANDLE_STMT, "stmt2")));
  EXPECT_NO_THROW(on_fake.query.SetParameterValues({}));
  EXPECT_THAT(on_fake.StatementCalls(), ::testing::Not(HasSubstr("SQLExecute")));
}

}  // namespace
}  // namespace odbc2vok::source
