#include "source/odbc_check.h"

#include <cstring>

#include "source/errors.h"
#include "source/odbc_api.h"

namespace odbc2vok::source {

namespace {

constexpr const char* kPrefix = "ODBC32 error ";
constexpr size_t kStateBuffer = 6;   // five characters and a zero
constexpr size_t kTextBuffer = 512;  // so a text keeps at most 511 characters

}  // namespace

std::vector<DiagnosticRecord> ReadDiagnostics(SQLSMALLINT handle_type, SQLHANDLE handle) {
  SQLINTEGER count = 0;
  SQLSMALLINT length = 0;
  if (!Succeeded(api::SQLGetDiagField(handle_type, handle, 0, SQL_DIAG_NUMBER, &count,
                                      sizeof count, &length))) {
    count = 0;
  }
  std::vector<DiagnosticRecord> records;
  for (SQLINTEGER record = 1; record <= count; ++record) {
    SQLCHAR state[kStateBuffer] = {};
    SQLCHAR text[kTextBuffer] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT text_length = 0;
    // Its own result is not examined: whatever the buffers hold is reported.
    api::SQLGetDiagRec(handle_type, handle, static_cast<SQLSMALLINT>(record), state, &native, text,
                       kTextBuffer, &text_length);
    state[kStateBuffer - 1] = 0;
    text[kTextBuffer - 1] = 0;
    records.push_back({reinterpret_cast<const char*>(state), reinterpret_cast<const char*>(text)});
  }
  return records;
}

bool DriverMissing(SQLSMALLINT handle_type, SQLHANDLE handle) {
  for (const DiagnosticRecord& record : ReadDiagnostics(handle_type, handle)) {
    if (record.state == "IM002" || record.state == "IM003") return true;
    if (record.state == "01000" && record.text.find("Can't open lib") != std::string::npos) return true;
  }
  return false;
}

bool FunctionMissing(const std::vector<DiagnosticRecord>& records) {
  for (const DiagnosticRecord& record : records) {
    if (record.state == "IM001") return true;
  }
  return false;
}

void RaiseRecords(const std::vector<DiagnosticRecord>& records) {
  if (records.empty()) return;
  // The message the calling programs know: the prefix once more in front of
  // all the records ("ODBC32 error ODBC32 error STATE : text"), then the
  // last record's text again on its own.
  std::string text;
  for (const DiagnosticRecord& record : records) text += kPrefix + record.state + " : " + record.text + "\r\n";
  throw OdbcError(kPrefix + text + " : " + records.back().text + "\r\n");
}

void RaiseDiagnostics(SQLSMALLINT handle_type, SQLHANDLE& handle, bool release) {
  const std::vector<DiagnosticRecord> records = ReadDiagnostics(handle_type, handle);
  if (release) {
    api::SQLFreeHandle(handle_type, handle);  // unchecked: the handle is being abandoned
    handle = SQL_NULL_HANDLE;
  }
  RaiseRecords(records);
}

void RaiseUnexplainedFailure(const char* call, SQLRETURN result) {
  throw OdbcError(std::string(call) + " failed without a diagnostic record (return code " + std::to_string(result) +
                  ")");
}

void CheckAllocation(SQLRETURN result, SQLHANDLE allocated, SQLSMALLINT input_type, SQLHANDLE input,
                     const char* kind) {
  if (Succeeded(result) || allocated != SQL_NULL_HANDLE) return;
  if (input != SQL_NULL_HANDLE) CheckResult(input_type, input, result);
  throw OdbcError(std::string("Unable to allocate an ODBC ") + kind +
                   " handle (SQLAllocHandle returned " + std::to_string(result) + ")");
}

SQLHANDLE AllocateHandle(SQLSMALLINT type, SQLSMALLINT input_type, SQLHANDLE input, const char* kind) {
  SQLHANDLE handle = SQL_NULL_HANDLE;
  const SQLRETURN result = api::SQLAllocHandle(type, input, &handle);
  CheckAllocation(result, handle, input_type, input, kind);
  // A failure that hands a handle out all the same must not leave it behind.
  Require(type, handle, result, "SQLAllocHandle", true);
  return handle;
}

}  // namespace odbc2vok::source
