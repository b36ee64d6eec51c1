// A statement handle with one owner: allocated on a connection, freed when
// its owner goes. Each method makes one ODBC call. Those whose refusal ends
// the job raise it through the result check, naming the call; the Try
// methods are the requests whose refusal is expected, and hand the driver's
// return code back unjudged. Internal to src/source.
#pragma once

#include <string>
#include <vector>

#include "source/odbc_check.h"
#include "source/odbc_headers.h"

namespace odbc2vok::source {

class Statement {
 public:
  // A statement on |connection|; a refusal raises the driver manager's
  // records, or says that none could be allocated.
  static Statement Allocate(SQLHDBC connection);
  // The same, but an empty statement where the driver manager refuses: for
  // look-ups that may go unanswered.
  static Statement TryAllocate(SQLHDBC connection);
  // As Allocate, but the result of the allocation is judged by the
  // connection's records, once the statement is owned.
  static Statement AllocateOn(SQLHDBC connection);

  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // Frees the handle unchecked: it has served its purpose.
  ~Statement();

  explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }
  SQLHSTMT handle() const { return handle_; }

  void SetAttribute(SQLINTEGER attribute, SQLULEN value, SQLINTEGER kind);
  SQLRETURN TrySetAttribute(SQLINTEGER attribute, SQLULEN value, SQLINTEGER kind);
  SQLRETURN TrySetPointerAttribute(SQLINTEGER attribute, SQLPOINTER value);

  // |text| in the driver's encoding.
  SQLRETURN TryPrepare(std::string& text);
  void Prepare(std::string& text);
  void Execute();
  void GetTypeInfo(SQLSMALLINT type);
  SQLRETURN TryGetTypeInfo(SQLSMALLINT type);

  // The SQL type, size and digits the driver gives for parameter marker
  // |number|, unchecked: a driver that cannot describe its markers refuses.
  SQLRETURN TryDescribeParameter(SQLUSMALLINT number, SQLSMALLINT& sql_type, SQLULEN& size, SQLSMALLINT& digits);
  // Binds marker |number| as an input parameter of |sql_type| to character
  // data at |value|, |length| bytes long; both must stay until the statement
  // is freed.
  void BindTextParameter(SQLUSMALLINT number, SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, char* value,
                         SQLLEN* length);

  SQLSMALLINT NumResultCols();
  // What the driver says of |column|, unchecked: a request it does not
  // answer leaves 0, or the empty text.
  SQLLEN NumberAttribute(SQLUSMALLINT column, SQLUSMALLINT field);
  std::string TextAttribute(SQLUSMALLINT column, SQLUSMALLINT field);
  // SQLDescribeCol's column size, unchecked.
  SQLULEN DescribedSize(SQLUSMALLINT column);

  void BindCol(SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN length, SQLLEN* indicator);
  SQLRETURN TryBindCol(SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN length,
                       SQLLEN* indicator);
  SQLRETURN TryUnbind();

  // The fetch calls hand back their return code: the end of the result and
  // a refusal without a record are the caller's to tell apart.
  SQLRETURN FetchScroll(SQLSMALLINT orientation, SQLLEN offset);
  SQLRETURN Fetch();
  // A piece of |column|'s value in the current row: false at the end of the
  // value (no data), a refusal raised.
  bool GetData(SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN length, SQLLEN* indicator);
  // Moves on to the statement's next result: true when there is one; false
  // after the last, and where the driver does not have the call, whose one
  // result is all it gives. A refusal is raised.
  bool MoreResults();
  // Positions the cursor on the first row of the rowset.
  void SetPosition();

  SQLRETURN TryCloseCursor();
  // Frees the handle and checks that it went; the statement is empty after.
  void Free();

  // The check's verdict on |result| of a call on this statement, as
  // CheckResult gives it.
  bool Check(SQLRETURN result) { return CheckResult(SQL_HANDLE_STMT, handle_, result); }
  void Require(SQLRETURN result, const char* call) { source::Require(SQL_HANDLE_STMT, handle_, result, call); }
  std::vector<DiagnosticRecord> Diagnostics() const { return ReadDiagnostics(SQL_HANDLE_STMT, handle_); }
  // Raises the records the last call left; returns when there are none.
  void RaiseDiagnostics() { source::RaiseDiagnostics(SQL_HANDLE_STMT, handle_, false); }

 private:
  explicit Statement(SQLHSTMT handle) : handle_(handle) {}
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

}  // namespace odbc2vok::source
