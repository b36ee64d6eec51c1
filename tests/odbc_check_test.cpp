/*
 * Tests how CheckResult turns an ODBC return code and its diagnostic records into an OdbcError,
 * and how the driver manager's library and entry points are found. The fixture's cases script the
 * fake first, since the script decides what the later SQLConnect returns; that code is kept in
 * result_ and handed to CheckResult with the connection handle. The DriverManagerTest cases name a
 * library themselves, and unload before and after so that neither inherits or leaves a loaded one.
 */
#include "source/odbc_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "source/driver_manager.h"
#include "source/errors.h"
#include "source/odbc_api.h"
#include "support/fake_dm.h"

namespace odbc2vok::source {
namespace {

using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

using testing_support::FakeDriverManager;

// Allocates an environment on the fake, then makes the call the script fails.
class OdbcCheckTest : public ::testing::Test {
 protected:
  SQLHANDLE FailingConnect() {
    SQLHANDLE env = nullptr, dbc = nullptr;
    api::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    api::SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    result_ = api::SQLConnect(dbc, nullptr, 0, nullptr, 0, nullptr, 0);
    return dbc;
  }
  // Returns the raised text, or a fixed phrase that no error text here equals, so that silence can
  // be compared like a message.
  std::string Message(const std::string& script, bool release = false) {
    fake_.Script(script);
    SQLHANDLE dbc = FailingConnect();
    try {
      CheckResult(SQL_HANDLE_DBC, dbc, result_, release);
    } catch (const OdbcError& e) {
      return e.what();
    }
    return "(nothing raised)";
  }

  FakeDriverManager fake_;
  SQLRETURN result_ = SQL_SUCCESS;
};

// The message is one prefix, then each record as prefix, state and text, then " : " and the last
// record's text again. With a single record that text therefore stands twice.
TEST_F(OdbcCheckTest, OneRecordGivesThePrefixTwiceAndItsTextTwice) {
  EXPECT_EQ(Message("rc SQLConnect -1\ndiag SQLConnect 08001 Cannot reach server\n"),
            "ODBC32 error ODBC32 error 08001 : Cannot reach server\r\n : Cannot reach server\r\n");
}

TEST_F(OdbcCheckTest, TwoRecordsInOrderThenTheLastText) {
  EXPECT_EQ(Message("rc SQLConnect -1\ndiag SQLConnect 01000 first\ndiag SQLConnect 28000 second\n"),
            "ODBC32 error ODBC32 error 01000 : first\r\nODBC32 error 28000 : second\r\n : second\r\n");
}

// The buffer asked for is 512 with its terminating zero, so 511 of the 600 characters remain, in
// both places the text appears.
TEST_F(OdbcCheckTest, TextsAreCutAt511Characters) {
  std::string message = Message("rc SQLConnect -1\ndiag SQLConnect HY000 \\R600x\n");
  std::string text(511, 'x');
  EXPECT_EQ(message, "ODBC32 error ODBC32 error HY000 : " + text + "\r\n : " + text + "\r\n");
  EXPECT_NE(fake_.Log().find("SQLGetDiagRec(2,dbc1,1,512)"), std::string::npos);
}

// 100 is SQL_NO_DATA.
TEST_F(OdbcCheckTest, NoDataWithoutRecordsRaisesNothingButStillReleases) {
  EXPECT_EQ(Message("rc SQLConnect 100\n"), "(nothing raised)");
  EXPECT_EQ(fake_.Log().find("SQLFreeHandle"), std::string::npos);

  // Message already made the first SQLConnect on this fake, so this one is #2 and its handle dbc2.
  fake_.Script("rc SQLConnect#2 100\n");
  SQLHANDLE dbc = FailingConnect();
  CheckResult(SQL_HANDLE_DBC, dbc, result_, true);
  EXPECT_EQ(dbc, nullptr);
  EXPECT_NE(fake_.Log().find("SQLFreeHandle(2,dbc2)"), std::string::npos);
}

// CheckResult clears the caller's own variable, and does so even though it leaves by an exception.
TEST_F(OdbcCheckTest, ReleaseFlagFreesTheHandleBeforeRaising) {
  fake_.Script("rc SQLConnect -1\ndiag SQLConnect 08001 gone\n");
  SQLHANDLE dbc = FailingConnect();
  EXPECT_THROW(CheckResult(SQL_HANDLE_DBC, dbc, result_, true), OdbcError);
  EXPECT_EQ(dbc, nullptr);
}

// Code 1 is SQL_SUCCESS_WITH_INFO. The log is searched for the prefix shared by SQLGetDiagField
// and SQLGetDiagRec, so neither may be called.
TEST_F(OdbcCheckTest, SuccessWithInfoPassesWithoutReadingRecords) {
  EXPECT_EQ(Message("rc SQLConnect 1\ndiag SQLConnect 01000 just saying\n"), "(nothing raised)");
  EXPECT_EQ(fake_.Log().find("SQLGetDiag"), std::string::npos);
}

// The record is there, but its count cannot be read, and without records even -1 raises nothing.
TEST_F(OdbcCheckTest, AFailedRecordCountCountsAsNoRecords) {
  EXPECT_EQ(Message("rc SQLConnect -1\ndiag SQLConnect 08001 x\nrc SQLGetDiagField -1\n"), "(nothing raised)");
}

TEST(DriverManagerTest, ALibraryThatCannotBeLoadedIsReportedAtTheFirstCall) {
  UnloadDriverManager();
  // Naming the library does not load it; a missing file shows only at the call below.
  UseDriverManager("/nonexistent/libodbc-missing.so");
  SQLHANDLE env = nullptr;
  EXPECT_THAT([&] { api::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env); },
              ThrowsMessage<OdbcError>(StartsWith("Unable to load /nonexistent/libodbc-missing.so Error #")));
  UnloadDriverManager();
}

TEST(DriverManagerTest, AMissingEntryPointFailsOnlyWhenFirstCalled) {
  UnloadDriverManager();
  UseDriverManager(MINIMAL_DM_LIBRARY);
  SQLHANDLE env = nullptr;
  EXPECT_EQ(api::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
  EXPECT_EQ(api::SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, nullptr, 0), SQL_SUCCESS);
  // The lookup fails before any driver code could see the handle, so passing an environment here
  // does not matter.
  EXPECT_THAT([&] { api::SQLDisconnect(env); },
              ThrowsMessage<OdbcError>(StrEq(std::string("Function SQLDisconnect not found in ") + MINIMAL_DM_LIBRARY + " Error #0")));
  // The library stays loaded: the entry points that exist go on working.
  EXPECT_EQ(api::SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  UnloadDriverManager();
}

}  // namespace
}  // namespace odbc2vok::source
