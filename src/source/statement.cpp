/*
 * Turns each operation on a statement into its ODBC call and decides what becomes of the return
 * code. Where an operation has both a raising and a Try form, the Try form makes the call and the
 * raising one passes its code to Require. The column look-ups drop the code and rely on outputs
 * zeroed beforehand, while GetData and MoreResults first take SQL_NO_DATA out as an ordinary end.
 * The handle is the only state kept here, and a null one marks a statement that owns nothing.
 */
#include "source/statement.h"

#include <utility>

#include "source/odbc_api.h"

namespace odbc2vok::source {

namespace {

// Room for a column's name or any other text attribute a driver gives.
constexpr SQLSMALLINT kAttributeBuffer = 129;

// ODBC takes its text as non-const SQLCHAR*. The pointer holds only until the string is changed or
// destroyed.
SQLCHAR* Text(std::string& text) { return reinterpret_cast<SQLCHAR*>(text.data()); }

}  // namespace

Statement Statement::Allocate(SQLHDBC connection) {
  return Statement(AllocateHandle(SQL_HANDLE_STMT, SQL_HANDLE_DBC, connection, "statement"));
}

Statement Statement::TryAllocate(SQLHDBC connection) {
  SQLHANDLE handle = SQL_NULL_HANDLE;
  if (!Succeeded(api::SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle))) return Statement();
  return Statement(handle);
}

Statement Statement::AllocateOn(SQLHDBC connection) {
  SQLHANDLE handle = SQL_NULL_HANDLE;
  const SQLRETURN result = api::SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle);
  CheckAllocation(result, handle, SQL_HANDLE_DBC, connection, "statement");
  // Owned before the check below, so that if Require raises, the destructor frees the handle.
  Statement statement(handle);
  SQLHANDLE input = connection;
  source::Require(SQL_HANDLE_DBC, input, result, "SQLAllocHandle");
  return statement;
}

Statement::Statement(Statement&& other) noexcept : handle_(std::exchange(other.handle_, SQLHANDLE{})) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  // Without this test, assigning a statement to itself would move its handle into |gone| and free
  // it.
  if (this != &other) {
    // Takes over the old handle and frees it at the end of this block, once the new one is in
    // place.
    Statement gone(std::move(*this));
    handle_ = std::exchange(other.handle_, SQLHANDLE{});
  }
  return *this;
}

Statement::~Statement() {
  if (handle_ != SQL_NULL_HANDLE) api::SQLFreeHandle(SQL_HANDLE_STMT, handle_);
}

void Statement::SetAttribute(SQLINTEGER attribute, SQLULEN value, SQLINTEGER kind) {
  Require(TrySetAttribute(attribute, value, kind), "SQLSetStmtAttr");
}

SQLRETURN Statement::TrySetAttribute(SQLINTEGER attribute, SQLULEN value, SQLINTEGER kind) {
  // An integer attribute travels in the pointer argument itself, not as the address of a variable.
  return api::SQLSetStmtAttr(handle_, attribute, reinterpret_cast<SQLPOINTER>(value), kind);
}

SQLRETURN Statement::TrySetPointerAttribute(SQLINTEGER attribute, SQLPOINTER value) {
  return api::SQLSetStmtAttr(handle_, attribute, value, SQL_IS_POINTER);
}

// SQL_NTS makes the driver look for the closing zero that std::string keeps after its data, so a
// zero byte inside |text| would end the statement early.
SQLRETURN Statement::TryPrepare(std::string& text) { return api::SQLPrepare(handle_, Text(text), SQL_NTS); }

void Statement::Prepare(std::string& text) { Require(TryPrepare(text), "SQLPrepare"); }

void Statement::Execute() { Require(api::SQLExecute(handle_), "SQLExecute"); }

void Statement::GetTypeInfo(SQLSMALLINT type) { Require(TryGetTypeInfo(type), "SQLGetTypeInfo"); }

SQLRETURN Statement::TryGetTypeInfo(SQLSMALLINT type) { return api::SQLGetTypeInfo(handle_, type); }

SQLRETURN Statement::TryDescribeParameter(SQLUSMALLINT number, SQLSMALLINT& sql_type, SQLULEN& size,
                                          SQLSMALLINT& digits) {
  SQLSMALLINT nullable = 0;
  return api::SQLDescribeParam(handle_, number, &sql_type, &size, &digits, &nullable);
}

// |*length| must be set before this call, which sizes the buffer from it: a value of 5 bytes is
// bound with a buffer of 6. The driver reads the value and its length through the pointers again
// at execution.
void Statement::BindTextParameter(SQLUSMALLINT number, SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits,
                                  char* value, SQLLEN* length) {
  // The buffer's length counts the closing zero, which the value's does not.
  Require(api::SQLBindParameter(handle_, number, SQL_PARAM_INPUT, SQL_C_CHAR, sql_type, size, digits, value,
                                *length + 1, length),
          "SQLBindParameter");
}

SQLSMALLINT Statement::NumResultCols() {
  SQLSMALLINT count = 0;
  Require(api::SQLNumResultCols(handle_, &count), "SQLNumResultCols");
  return count;
}

SQLLEN Statement::NumberAttribute(SQLUSMALLINT column, SQLUSMALLINT field) {
  char text[kAttributeBuffer] = {};
  SQLSMALLINT length = 0;
  SQLLEN number = 0;
  // The field decides whether the driver fills the text or the number, so both are offered and
  // only one is used.
  api::SQLColAttribute(handle_, column, field, text, kAttributeBuffer, &length, &number);
  return number;
}

std::string Statement::TextAttribute(SQLUSMALLINT column, SQLUSMALLINT field) {
  char text[kAttributeBuffer] = {};
  SQLSMALLINT length = 0;
  SQLLEN number = 0;
  api::SQLColAttribute(handle_, column, field, text, kAttributeBuffer, &length, &number);
  // Ends the text even if a driver fills the whole buffer, so at most 128 bytes are returned.
  text[kAttributeBuffer - 1] = '\0';
  return text;
}

SQLULEN Statement::DescribedSize(SQLUSMALLINT column) {
  SQLCHAR name[kAttributeBuffer] = {};
  SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  api::SQLDescribeCol(handle_, column, name, kAttributeBuffer, &length, &type, &size, &digits, &nullable);
  return size;
}

void Statement::BindCol(SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN length,
                        SQLLEN* indicator) {
  Require(TryBindCol(column, c_type, value, length, indicator), "SQLBindCol");
}

SQLRETURN Statement::TryBindCol(SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN length,
                                SQLLEN* indicator) {
  return api::SQLBindCol(handle_, column, c_type, value, length, indicator);
}

// Drops all column bindings at once; the cursor and the prepared statement stay.
SQLRETURN Statement::TryUnbind() { return api::SQLFreeStmt(handle_, SQL_UNBIND); }

SQLRETURN Statement::FetchScroll(SQLSMALLINT orientation, SQLLEN offset) {
  return api::SQLFetchScroll(handle_, orientation, offset);
}

SQLRETURN Statement::Fetch() { return api::SQLFetch(handle_); }

bool Statement::GetData(SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN length,
                        SQLLEN* indicator) {
  // Repeated calls for the same column continue where the last piece ended, so a long value is
  // read by calling until false comes back.
  const SQLRETURN result = api::SQLGetData(handle_, column, c_type, value, length, indicator);
  if (result == SQL_NO_DATA) return false;
  // A refusal must not pass for the end of the value.
  Require(result, "SQLGetData");
  return true;
}

bool Statement::MoreResults() {
  const SQLRETURN result = api::SQLMoreResults(handle_);
  if (result == SQL_NO_DATA) return false;
  if (Succeeded(result)) return true;
  // Read before any other call on the handle, which would discard the records. A missing function
  // is sorted out first, since it counts as having no further result; the last line is reached
  // only when RaiseRecords returns without raising.
  const std::vector<DiagnosticRecord> records = Diagnostics();
  if (FunctionMissing(records)) return false;
  RaiseRecords(records);
  RaiseUnexplainedFailure("SQLMoreResults", result);
}

void Statement::SetPosition() {
  Require(api::SQLSetPos(handle_, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE), "SQLSetPos");
}

SQLRETURN Statement::TryCloseCursor() { return api::SQLCloseCursor(handle_); }

void Statement::Free() {
  // Emptied before the call, so that the destructor does not free the handle a second time if
  // Require raises. The local copy still lets a refusal's records be read.
  SQLHANDLE handle = std::exchange(handle_, SQLHANDLE{});
  source::Require(SQL_HANDLE_STMT, handle, api::SQLFreeHandle(SQL_HANDLE_STMT, handle), "SQLFreeHandle");
}

}  // namespace odbc2vok::source
