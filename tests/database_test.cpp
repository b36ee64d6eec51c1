#include "source/database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "source/errors.h"
#include "source/session.h"
#include "source/odbc_headers.h"
#include "support/fake_dm.h"

namespace odbc2vok::source {
namespace {

using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using testing_support::Call;
using testing_support::FakeDriverManager;
using testing_support::kPlainDriver;

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { fake_.Script(kPlainDriver); }

  // The calls after the driver description's first request, cut off.
  std::string ConnectCalls() {
    std::string log = fake_.Log();
    return log.substr(0, log.find("SQLGetInfo"));
  }

  FakeDriverManager fake_;
  DatabaseLayer layer_;
  Session session_;
  Database database_{&session_};
};

TEST_F(DatabaseTest, ADataSourceOpensInTheLayersOrderAndCloses) {
  database_.SetDataSourceName("demo");
  database_.SetLoginPrompt(false);
  database_.AddParam("USER NAME=alice");
  database_.AddParam("PASSWORD=secret");
  database_.Open();
  EXPECT_TRUE(database_.Connected());
  EXPECT_EQ(ConnectCalls(),
            Call("SQLAllocHandle", SQL_HANDLE_ENV, "null") + " -> env1\n" +
                Call("SQLSetEnvAttr", "env1", SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, 0) + "\n" +
                Call("SQLAllocHandle", SQL_HANDLE_ENV, "null") + " -> env2\n" +
                Call("SQLSetEnvAttr", "env2", SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, 0) + "\n" +
                Call("SQLAllocHandle", SQL_HANDLE_DBC, "env2") + " -> dbc1\n" +
                Call("SQLSetConnectAttr", "dbc1", SQL_ATTR_LOGIN_TIMEOUT, 30, 0) + "\n" +
                Call("SQLSetConnectAttr", "dbc1", SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_WRITE, 0) + "\n" +
                Call("SQLSetConnectAttr", "dbc1", SQL_ATTR_ODBC_CURSORS, SQL_CUR_USE_DRIVER, 0) + "\n" +
                Call("SQLSetConnectAttr", "dbc1", SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, 0) + "\n" +
                "SQLConnect(dbc1,\"demo\",\"alice\",\"secret\")\n");
  const std::string before_second_open = fake_.Log();
  database_.Open();
  EXPECT_EQ(fake_.Log(), before_second_open) << "a second open makes no call";

  database_.Close();
  EXPECT_FALSE(database_.Connected());
  std::string log = fake_.Log();
  const std::string tail = "SQLDisconnect(dbc1)\n" + Call("SQLFreeHandle", SQL_HANDLE_DBC, "dbc1") + "\n";
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  database_.Close();
  EXPECT_EQ(fake_.Log(), log) << "closing a closed connection does nothing";
}

// A driver manager that refuses a handle but hands it out all the same: the
// handle is freed, and the open fails.
TEST_F(DatabaseTest, AFailedAllocationThatGivesAHandleFreesIt) {
  fake_.Script("allocfailgiveshandle\nrc SQLAllocHandle#3 -1\n");  // env, env, then the connection's
  database_.SetDataSourceName("demo");
  database_.SetLoginPrompt(false);
  EXPECT_THAT([&] { database_.Open(); },
              ThrowsMessage<OdbcError>(StrEq("SQLAllocHandle failed without a diagnostic record (return code -1)")));
  EXPECT_NE(fake_.Log().find(Call("SQLFreeHandle", SQL_HANDLE_DBC, "dbc1")), std::string::npos) << fake_.Log();
  EXPECT_FALSE(database_.Connected());
}

TEST_F(DatabaseTest, ConnectionStrings) {
  struct Case {
    const char* driver;
    std::vector<std::string> params;
    const char* expected;
  };
  const Case cases[] = {
      {"Microsoft Access Driver (*.mdb)", {"USER NAME=u", "PASSWORD=p", "DBQ=/d/a.mdb"},
       "DRIVER={Microsoft Access Driver (*.mdb)};UID=u;PWD=p;DBQ=/d/a.mdb"},
      {"X", {"USER NAME=", "PASSWORD=", "LOGIN TIMEOUT=5", "Extra=1"}, "DRIVER={X};Extra=1"},
      {"X", {"USER NAME=u", "PASSWORD=a;b", "DBQ=c:{x}"}, "DRIVER={X};UID=u;PWD={a;b};DBQ={c:{x}}}"},
      {"X", {"PASSWORD= padded "}, "DRIVER={X};PWD={ padded }"},
      // Settings are found without regard to case, but left out of the string only as spelled.
      {"X", {"user name=lower", "NoEquals"}, "DRIVER={X};UID=lower;user name=lower;NoEquals"},
  };
  for (const Case& c : cases) {
    Database database(&session_);
    database.SetDriverName(c.driver);
    for (const std::string& line : c.params) database.AddParam(line);
    EXPECT_EQ(database.ConnectionString(database.ParamValue("USER NAME"), database.ParamValue("PASSWORD")),
              c.expected);
  }
}

TEST_F(DatabaseTest, NamesExcludeEachOtherAndOpenSettingsAreFrozen) {
  database_.SetDriverName("D");
  database_.SetDataSourceName("");
  EXPECT_EQ(database_.DriverName(), "D");
  database_.SetDataSourceName("demo");
  EXPECT_EQ(database_.DriverName(), "");
  database_.SetLoginPrompt(false);
  database_.Open();
  EXPECT_THAT([&] { database_.SetDataSourceName("other"); },
              ThrowsMessage<DatabaseError>(StrEq("Cannot perform this operation on an open database")));
  EXPECT_THROW(database_.AddParam("A=1"), DatabaseError);
  EXPECT_EQ(database_.DataSourceName(), "demo");
}

TEST_F(DatabaseTest, AConnectionWithoutANameDoesNothing) {
  database_.Open();
  EXPECT_FALSE(database_.Connected());
  EXPECT_EQ(fake_.Log(), "");
}

TEST_F(DatabaseTest, AFailedConnectClosesAndRaisesTheDiagnostics) {
  fake_.Script("rc SQLConnect -1\ndiag SQLConnect 28000 denied\n");
  database_.SetDataSourceName("demo");
  database_.SetLoginPrompt(false);
  EXPECT_THROW(database_.Open(), OdbcError);
  EXPECT_FALSE(database_.Connected());
  std::string log = fake_.Log();
  EXPECT_NE(log.find("SQLDisconnect(dbc1)\n" + Call("SQLFreeHandle", SQL_HANDLE_DBC, "dbc1") + "\n"), std::string::npos) << log;
}

TEST_F(DatabaseTest, ANonIntegerOptionFailsAfterTheClose) {
  database_.SetDataSourceName("demo");
  database_.SetLoginPrompt(false);
  database_.AddParam("LOGIN TIMEOUT=soon");
  EXPECT_THAT([&] { database_.Open(); },
              ThrowsMessage<ConversionError>(StrEq("'soon' is not a valid integer value")));
  EXPECT_NE(fake_.Log().find(Call("SQLFreeHandle", SQL_HANDLE_DBC, "dbc1")), std::string::npos);
}

TEST_F(DatabaseTest, AFailingReleaseAtCloseIsReported) {
  // Release 1 is the type table's statement, unchecked; release 2 the connection.
  fake_.Script("rc SQLFreeHandle#1 -1\ndiag SQLFreeHandle#1 HY010 busy\n"
               "rc SQLFreeHandle#2 -1\ndiag SQLFreeHandle#2 HY010 busy\n");
  database_.SetDataSourceName("demo");
  database_.SetLoginPrompt(false);
  database_.Open();
  EXPECT_THROW(database_.Close(), OdbcError);
  EXPECT_FALSE(database_.Connected());
}

TEST_F(DatabaseTest, AnEnvironmentThatCannotBeAllocatedSaysSo) {
  fake_.Script("rc SQLAllocHandle#1 -1\n");
  database_.SetDataSourceName("demo");
  EXPECT_THAT([&] { database_.Open(); },
              ThrowsMessage<OdbcError>(StrEq("Unable to allocate an ODBC environment handle (SQLAllocHandle returned -1)")));
}

// The login prompt, replaced by a script of its own.
struct Prompt {
  static inline bool ok;
  static inline std::string user, password, shown_database, shown_user;
  static bool Show(const std::string& database, std::string& user_name, std::string& entered_password) {
    shown_database = database;
    shown_user = user_name;
    if (!ok) return false;
    user_name = user;
    entered_password = password;
    return true;
  }
};

TEST_F(DatabaseTest, TheLoginPromptSuppliesTheCredentials) {
  database_.SetDataSourceName("demo");
  database_.SetLoginDialog(&Prompt::Show);
  Prompt::ok = true, Prompt::user = "typed", Prompt::password = "word";
  database_.Open();
  EXPECT_EQ(Prompt::shown_database, "demo");
  EXPECT_EQ(Prompt::shown_user, "");
  EXPECT_NE(fake_.Log().find("SQLConnect(dbc1,\"demo\",\"typed\",\"word\")"), std::string::npos);
  EXPECT_EQ(database_.Params(), (std::vector<std::string>{"USER NAME=typed", "PASSWORD=word"}));
  database_.Close();

  Prompt::user = "", Prompt::password = "";
  database_.Open();
  EXPECT_NE(fake_.Log().find("SQLConnect(dbc2,\"demo\",\"\",\"\")"), std::string::npos) << fake_.Log();
  EXPECT_TRUE(database_.Params().empty());
}

TEST_F(DatabaseTest, ACancelledPromptAllocatesNoConnection) {
  database_.SetDriverName("Microsoft Access Driver (*.mdb)");
  database_.SetLoginDialog(&Prompt::Show);
  Prompt::ok = false;
  EXPECT_THAT([&] { database_.Open(); },
              ThrowsMessage<DatabaseError>(StrEq("Cannot connect to database ''")));
  EXPECT_EQ(fake_.Log().find("SQLAllocHandle(" + std::to_string(SQL_HANDLE_DBC)), std::string::npos);
}

}  // namespace
}  // namespace odbc2vok::source
