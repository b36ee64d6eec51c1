// The ODBC result check: the one place where a return code becomes a verdict.
// SQL_SUCCESS and SQL_SUCCESS_WITH_INFO pass; any other code reads the
// handle's diagnostic records and, when there is at least one, raises
// OdbcError with the message built from them. Internal to src/source.
#pragma once

#include "source/odbc_headers.h"

#include <string>
#include <vector>

namespace odbc2vok::source {

inline bool Succeeded(SQLRETURN result) {
  return result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO;
}

// One diagnostic record of a handle, as the driver or its manager left it.
struct DiagnosticRecord {
  std::string state;  // the five-character SQLSTATE
  std::string text;   // at most 511 characters, in the driver's encoding
};

// The records that the last call on |handle| left, in order; none when the
// count cannot be read.
std::vector<DiagnosticRecord> ReadDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle);

// True when the last call on |handle| failed because the driver is not
// there: the driver manager could not find it (IM002) or load it (IM003, or
// unixODBC's 01000 "Can't open lib").
bool DriverMissing(SQLSMALLINT handle_type, SQLHANDLE handle);

// True when |records| say that the driver does not have the function called
// (IM001), which the job then does without.
bool FunctionMissing(const std::vector<DiagnosticRecord>& records);

// Raises OdbcError with the message built from |records|; returns when there
// are none.
void RaiseRecords(const std::vector<DiagnosticRecord>& records);

// The failing half of CheckResult: raises the handle's records, and returns
// when it has none.
void RaiseDiagnostics(SQLSMALLINT handle_type, SQLHANDLE& handle, bool release);

// The verdict on |result|: true when the call succeeded; raises OdbcError
// with the handle's records when it failed with at least one; false when it
// failed without any (SQL_NO_DATA, or a driver that gives no reason), which
// the caller then judges. |release| asks that the handle be freed (and set to
// null) on failure, whether or not records were found. Inline, since every
// row's calls pass through it and nearly all of them succeed.
inline bool CheckResult(SQLSMALLINT handle_type, SQLHANDLE& handle, SQLRETURN result, bool release = false) {
  if (Succeeded(result)) return true;
  RaiseDiagnostics(handle_type, handle, release);
  return false;
}

// For the calls that must succeed: CheckResult's verdict, and a failure
// without records fails as well, naming the call and its return code, rather
// than pass for a success. |release| as for CheckResult.
[[noreturn]] void RaiseUnexplainedFailure(const char* call, SQLRETURN result);
inline void Require(SQLSMALLINT handle_type, SQLHANDLE& handle, SQLRETURN result, const char* call,
                    bool release = false) {
  if (!CheckResult(handle_type, handle, result, release)) RaiseUnexplainedFailure(call, result);
}

// For SQLAllocHandle: when the call failed without handing out a handle, the
// driver manager's records stand on |input|; raises them, or says that the
// handle of |kind| could not be allocated. Otherwise does nothing.
void CheckAllocation(SQLRETURN result, SQLHANDLE allocated, SQLSMALLINT input_type, SQLHANDLE input,
                     const char* kind);

// Allocates a handle of |type| on |input| (of |input_type|) and checks the
// allocation both ways: a refusal without a handle as CheckAllocation does, a
// failure with one by the new handle's records, once the handle is freed,
// or by naming the call where there are none. Returns the new handle.
SQLHANDLE AllocateHandle(SQLSMALLINT type, SQLSMALLINT input_type, SQLHANDLE input, const char* kind);

}  // namespace odbc2vok::source
