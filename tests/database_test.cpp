/*
 * Runs a Database through its opens and closes and compares the text log of ODBC calls, which a
 * fake driver manager records, with the calls expected. A test scripts the fake's answers, gives
 * the database its names, parameters, credentials or prompt, calls Open, and then reads the log or
 * the exception. Connection handles appear there as dbc1, dbc2 and so on, so a higher number shows
 * that a reopen allocated a new one. Settings have to precede Open, because an open database
 * throws on them; ExpectClosed uses that rule to tell whether a close really took effect.
 */
#include "source/database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "source/errors.h"
#include "source/session.h"
#include "source/odbc_headers.h"
#include "support/fake_dm.h"

namespace odbc2vok::source {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using testing_support::Call;
using testing_support::FakeDriverManager;
using testing_support::HoldsConnection;
using testing_support::kPlainDriver;

// |log| without the reading of diagnostic records, which follows every failure.
std::string WithoutDiagnostics(const std::string& log) {
  std::string kept;
  // Each pass takes one line, from |at| to the next newline. A last line that lacks its newline is
  // given one, so callers can match endings that finish in a newline.
  for (size_t at = 0, end; at < log.size(); at = end + 1) {
    end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    // The ten characters compared are a prefix, so SQLGetDiagRec and SQLGetDiagField lines both
    // go.
    if (log.compare(at, 10, "SQLGetDiag") != 0) kept += log.substr(at, end - at) + "\n";
  }
  return kept;
}

// The database has let its connection go, and knows it: a setting that an
// open connection refuses is taken.
void ExpectClosed(Database& database, const std::string& log) {
  EXPECT_FALSE(HoldsConnection(log));
  // The probe itself replaces the credentials with empty ones, so a test that opens again after
  // this has to set its own.
  EXPECT_NO_THROW(database.SetCredentials({})) << "the database still takes itself for open";
}

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { fake_.Script(kPlainDriver); }

  // The calls after the driver description's first request, cut off.
  std::string ConnectCalls() {
    std::string log = fake_.Log();
    // Without an SQLGetInfo line, find gives npos and the whole log is returned, so an open that
    // stopped early still shows its calls.
    return log.substr(0, log.find("SQLGetInfo"));
  }

  // Members are destroyed in reverse order: the database goes before the session it points to, and
  // both go before the fake that answers their calls. Reordering these fields would break that.
  FakeDriverManager fake_;
  DatabaseLayer layer_;
  Session session_;
  Database database_{&session_};
};

TEST_F(DatabaseTest, ADataSourceOpensInTheLayersOrderAndCloses) {
  database_.SetDataSourceName("demo");
  database_.SetLoginPrompt(nullptr);
  database_.SetCredentials({"alice", "secret"});
  database_.Open();
  EXPECT_TRUE(HoldsConnection(fake_.Log()));
  // The comparison is for equality, so an added, missing or moved call fails the test. The
  // attributes all have to be set between the allocation of the connection and the connect.
  EXPECT_EQ(ConnectCalls(),
            Call("SQLAllocHandle", SQL_HANDLE_ENV, "null") + " -> env1\n" +
                Call("SQLSetEnvAttr", "env1", SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, 0) + "\n" +
                Call("SQLAllocHandle", SQL_HANDLE_DBC, "env1") + " -> dbc1\n" +
                Call("SQLSetConnectAttr", "dbc1", SQL_ATTR_LOGIN_TIMEOUT, 30, 0) + "\n" +
                Call("SQLSetConnectAttr", "dbc1", SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_WRITE, 0) + "\n" +
                Call("SQLSetConnectAttr", "dbc1", SQL_ATTR_ODBC_CURSORS, SQL_CUR_USE_DRIVER, 0) + "\n" +
                Call("SQLSetConnectAttr", "dbc1", SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, 0) + "\n" +
                "SQLConnect(dbc1,\"demo\",\"alice\",\"secret\")\n");
  const std::string before_second_open = fake_.Log();
  database_.Open();
  EXPECT_EQ(fake_.Log(), before_second_open) << "a second open makes no call";

  database_.Close();
  ExpectClosed(database_, fake_.Log());
  std::string log = fake_.Log();
  // The log ends with the release of the connection. No release of the environment follows,
  // because the environment belongs to the session handed to the database, which outlives the
  // close.
  const std::string tail = "SQLDisconnect(dbc1)\n" + Call("SQLFreeHandle", SQL_HANDLE_DBC, "dbc1") + "\n";
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
  database_.Close();
  EXPECT_EQ(fake_.Log(), log) << "closing a closed connection does nothing";
}

// A driver manager that refuses a handle but hands it out all the same: the
// handle is freed, and the open fails.
TEST_F(DatabaseTest, AFailedAllocationThatGivesAHandleFreesIt) {
  fake_.Script("allocfailgiveshandle\nrc SQLAllocHandle#2 -1\n");  // the environment's, then the connection's
  database_.SetDataSourceName("demo");
  database_.SetLoginPrompt(nullptr);
  // No diagnostic is scripted for this failure, so the message falls back to the function's name
  // and its return code.
  EXPECT_THAT([&] { database_.Open(); },
              ThrowsMessage<OdbcError>(StrEq("SQLAllocHandle failed without a diagnostic record (return code -1)")));
  EXPECT_NE(fake_.Log().find(Call("SQLFreeHandle", SQL_HANDLE_DBC, "dbc1")), std::string::npos) << fake_.Log();
  ExpectClosed(database_, fake_.Log());
}

TEST_F(DatabaseTest, ConnectionStrings) {
  struct Case {
    const char* driver;
    Credentials credentials;
    std::vector<std::string> params;
    const char* expected;
  };
  // An empty user or password adds no UID or PWD, and the parameters follow in the order they were
  // added. A value with a semicolon, a brace or outer spaces is put in braces, with a closing
  // brace inside it doubled: c:{x} becomes {c:{x}}}. LOGIN TIMEOUT=5 is a setting for the layer
  // and stays out of the string.
  const Case cases[] = {
      {"Microsoft Access Driver (*.mdb)", {"u", "p"}, {"DBQ=/d/a.mdb"},
       "DRIVER={Microsoft Access Driver (*.mdb)};UID=u;PWD=p;DBQ=/d/a.mdb"},
      {"X", {"", ""}, {"LOGIN TIMEOUT=5", "Extra=1"}, "DRIVER={X};Extra=1"},
      {"X", {"u", "a;b"}, {"DBQ=c:{x}"}, "DRIVER={X};UID=u;PWD={a;b};DBQ={c:{x}}}"},
      {"X", {"", " padded "}, {}, "DRIVER={X};PWD={ padded }"},
      // Settings are found without regard to case, but left out of the string only as spelled.
      {"X", {"", ""}, {"login timeout=5", "NoEquals"}, "DRIVER={X};login timeout=5;NoEquals"},
  };
  for (const Case& c : cases) {
    // A fake for each case starts its log and handle numbers afresh, so the connection is dbc1
    // every time.
    FakeDriverManager fake;
    fake.Script(kPlainDriver);
    Database database;
    database.SetDriverNames({c.driver});
    database.SetCredentials(c.credentials);
    for (const std::string& line : c.params) database.AddParam(line);
    database.Open();
    // The closing quote and comma are part of the match, so anything appended to the expected
    // string would fail the case.
    EXPECT_THAT(fake.Log(), HasSubstr("SQLDriverConnect(dbc1,null,\"" + std::string(c.expected) + "\","));
  }
}

TEST_F(DatabaseTest, NamesExcludeEachOtherAndOpenSettingsAreFrozen) {
  // An empty data source name leaves the driver; a name replaces it.
  database_.SetDriverNames({"D"});
  // Had the empty name been taken as a data source, the open below would go through SQLConnect, or
  // nowhere, instead of SQLDriverConnect.
  database_.SetDataSourceName("");
  database_.Open();
  EXPECT_THAT(fake_.Log(), HasSubstr("SQLDriverConnect(dbc1,null,\"DRIVER={D}\","));
  database_.Close();
  // After the close the name is accepted again and displaces the driver, which shows in the switch
  // to SQLConnect.
  database_.SetDataSourceName("demo");
  database_.Open();
  EXPECT_THAT(fake_.Log(), HasSubstr("SQLConnect(dbc2,\"demo\","));
  EXPECT_THAT([&] { database_.SetDataSourceName("other"); },
              ThrowsMessage<DatabaseError>(StrEq("Cannot perform this operation on an open database")));
  EXPECT_THROW(database_.AddParam("A=1"), DatabaseError);
  database_.Close();
  database_.Open();
  EXPECT_THAT(fake_.Log(), HasSubstr("SQLConnect(dbc3,\"demo\",")) << "the refused name was not taken";
}

// With neither a data source nor a driver set, Open returns without throwing, and the empty log
// shows that not even an environment was allocated.
TEST_F(DatabaseTest, AConnectionWithoutANameDoesNothing) {
  database_.Open();
  ExpectClosed(database_, fake_.Log());
  EXPECT_EQ(fake_.Log(), "");
}

TEST_F(DatabaseTest, AFailedConnectClosesAndRaisesTheDiagnostics) {
  fake_.Script("rc SQLConnect -1\ndiag SQLConnect 28000 denied\n");
  database_.SetDataSourceName("demo");
  database_.SetLoginPrompt(nullptr);
  EXPECT_THROW(database_.Open(), OdbcError);
  ExpectClosed(database_, fake_.Log());
  std::string log = fake_.Log();
  // The disconnect is issued although the connect failed, since the driver gave a diagnostic
  // record. The table of failures below holds the opposite case, where no record leads straight to
  // the release.
  EXPECT_NE(log.find("SQLDisconnect(dbc1)\n" + Call("SQLFreeHandle", SQL_HANDLE_DBC, "dbc1") + "\n"), std::string::npos) << log;
}

// Wherever an open fails, what it allocated goes, the newest first: the type
// table's statement, the connection (disconnected first, unless the driver
// refused the connect without a word) and, with the database's own session,
// the environment last.
TEST_F(DatabaseTest, AFailedOpenFreesWhatItAllocatedInOrder) {
  // These pieces build the expected tails. A timeout of "soon" fails before the first attribute is
  // set, so its tail goes from the allocation straight to the disconnect. The second
  // SQLSetConnectAttr is the access mode, because the login timeout comes first.
  const std::string allocated = Call("SQLAllocHandle", SQL_HANDLE_DBC, "env1") + " -> dbc1\n";
  const std::string connect = "SQLConnect(dbc1,\"demo\",\"alice\",\"secret\")\n";
  const std::string freed = Call("SQLFreeHandle", SQL_HANDLE_DBC, "dbc1") + "\n";
  const std::string closed = "SQLDisconnect(dbc1)\n" + freed;
  const struct {
    const char* what;
    const char* script;
    const char* param;
    std::string tail;  // from the failing call on
  } cases[] = {
      {"a setting that is no number", "", "LOGIN TIMEOUT=soon", allocated + closed},
      {"a refused attribute", "rc SQLSetConnectAttr#2 -1\ndiag SQLSetConnectAttr#2 HY024 bad value\n", "",
       Call("SQLSetConnectAttr", "dbc1", SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_WRITE, 0) + "\n" + closed},
      {"a refused connect", "rc SQLConnect -1\ndiag SQLConnect 28000 denied\n", "", connect + closed},
      {"a connect refused without a word", "rc SQLConnect -1\n", "", connect + freed},
      {"an unreadable type table", "rc SQLGetTypeInfo -1\ndiag SQLGetTypeInfo HY000 no table\n", "",
       Call("SQLGetTypeInfo", "stmt1", SQL_ALL_TYPES) + "\n" + Call("SQLFreeHandle", SQL_HANDLE_STMT, "stmt1") +
           "\n" + closed},
  };
  for (const auto& c : cases) {
    FakeDriverManager fake;
    fake.Script(std::string(kPlainDriver) + c.script);
    std::string failure;
    {
      // This database has a session of its own, so the environment is freed when the block
      // destroys it. The log must therefore be read after the block, while ExpectClosed needs the
      // database still alive inside it.
      Database database;
      database.SetDataSourceName("demo");
      database.SetLoginPrompt(nullptr);
      database.SetCredentials({"alice", "secret"});
      if (*c.param != '\0') database.AddParam(c.param);
      try {
        database.Open();
        // ADD_FAILURE records the failure without throwing, so the remaining checks and cases
        // still run.
        ADD_FAILURE() << c.what << ": the open passed";
      } catch (const std::exception& error) {
        failure = error.what();
      }
      ExpectClosed(database, fake.Log());
    }
    // Diagnostic reads fall between the failing call and the releases, so they are taken out
    // before the tail is matched.
    EXPECT_THAT(WithoutDiagnostics(fake.Log()),
                EndsWith(c.tail + Call("SQLFreeHandle", SQL_HANDLE_ENV, "env1") + "\n"))
        << c.what;
    // The log does hold the password in its SQLConnect line; the rule here concerns the text of
    // the exception, which may reach a user.
    EXPECT_EQ(failure.find("secret"), std::string::npos) << c.what << ": the password shown in " << failure;
  }
}

TEST_F(DatabaseTest, ANonIntegerOptionFailsAfterTheClose) {
  database_.SetDataSourceName("demo");
  database_.SetLoginPrompt(nullptr);
  // AddParam stores the text unchecked. The conversion happens during Open, once the connection
  // handle exists, which is why a release has to be found below.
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
  database_.SetLoginPrompt(nullptr);
  // The open succeeds even though freeing the type table's statement fails.
  database_.Open();
  // Close throws for the connection's release, yet the database must count itself closed
  // afterwards, or its settings would stay locked.
  EXPECT_THROW(database_.Close(), OdbcError);
  ExpectClosed(database_, fake_.Log());
}

TEST_F(DatabaseTest, AnEnvironmentThatCannotBeAllocatedSaysSo) {
  fake_.Script("rc SQLAllocHandle#1 -1\n");
  database_.SetDataSourceName("demo");
  EXPECT_THAT([&] { database_.Open(); },
              ThrowsMessage<OdbcError>(StrEq("Unable to allocate an ODBC environment handle (SQLAllocHandle returned -1)")));
}

// The login prompt, replaced by a script of its own.
struct Prompt {
  // The prompt is a plain function without a context argument, so its answers and records are
  // static. They keep their values from one test to the next, and a test has to set the ones it
  // relies on before it opens.
  static inline bool ok;
  static inline std::string user, password, shown_database, shown_user;
  // |user_name| goes both ways: it arrives as the name to offer and leaves as the name typed. A
  // cancel returns false and leaves both strings as they came.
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
  database_.SetLoginPrompt(&Prompt::Show);
  Prompt::ok = true, Prompt::user = "typed", Prompt::password = "word";
  database_.Open();
  EXPECT_EQ(Prompt::shown_database, "demo");
  EXPECT_EQ(Prompt::shown_user, "");
  EXPECT_NE(fake_.Log().find("SQLConnect(dbc1,\"demo\",\"typed\",\"word\")"), std::string::npos);
  database_.Close();

  // The next prompt offers the name typed last; the empty one it gives is taken.
  Prompt::user = "", Prompt::password = "";
  database_.Open();
  EXPECT_EQ(Prompt::shown_user, "typed");
  // The empty answer must win over the remembered name: falling back to "typed" here would connect
  // as a user who was just erased.
  EXPECT_NE(fake_.Log().find("SQLConnect(dbc2,\"demo\",\"\",\"\")"), std::string::npos) << fake_.Log();
}

// A typed login goes into its own connect alone: it is no setting of the
// connection that a later connection string would repeat.
TEST_F(DatabaseTest, ATypedLoginIsNoSettingOfTheConnectionString) {
  database_.SetDriverNames({"X"});
  database_.SetLoginPrompt(&Prompt::Show);
  Prompt::ok = true, Prompt::user = "typed", Prompt::password = "word";
  database_.Open();
  database_.Close();
  Prompt::user = "next", Prompt::password = "other";
  database_.Open();
  // Both connects stay in one log, told apart by dbc1 and dbc2. The second string must hold one
  // UID and one PWD, the new ones.
  EXPECT_THAT(fake_.Log(), HasSubstr("SQLDriverConnect(dbc1,null,\"DRIVER={X};UID=typed;PWD=word\","));
  EXPECT_THAT(fake_.Log(), HasSubstr("SQLDriverConnect(dbc2,null,\"DRIVER={X};UID=next;PWD=other\","));
}

TEST_F(DatabaseTest, ACancelledPromptAllocatesNoConnection) {
  database_.SetDriverNames({"Microsoft Access Driver (*.mdb)"});
  database_.SetLoginPrompt(&Prompt::Show);
  Prompt::ok = false;
  // The message quotes the data source name, which is empty here because just a driver was set.
  EXPECT_THAT([&] { database_.Open(); },
              ThrowsMessage<DatabaseError>(StrEq("Cannot connect to database ''")));
  // The search covers the connection's handle type alone, so an environment allocated before the
  // prompt does not fail the test.
  EXPECT_EQ(fake_.Log().find("SQLAllocHandle(" + std::to_string(SQL_HANDLE_DBC)), std::string::npos);
}

}  // namespace
}  // namespace odbc2vok::source
