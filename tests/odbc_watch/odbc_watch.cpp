// unixODBC's driver manager, watched: loaded by the program under test in its
// place, this library answers the statement settings and prepares through
// the driver manager and logs each with its return code, so that a test sees
// what the real drivers granted. Every other entry point is the driver
// manager's own, found through this library's dependency on it.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>

#include <string>

namespace {

std::string& Log() {
  static std::string log;
  return log;
}

// The driver manager's entry point |name|: the next definition after this
// library's own.
template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

// The settings and prepares since the last reset, one a line:
// "SQLSetStmtAttr(ATTRIBUTE,VALUE) -> RC" (a pointer value "ptr" or "null")
// and "SQLPrepare -> RC".
const char* odbc_watch_log(void) { return Log().c_str(); }
void odbc_watch_reset(void) { Log().clear(); }

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER)>("SQLSetStmtAttr");
  const SQLRETURN rc = next(stmt, attribute, value, length);
  const bool pointer = attribute == SQL_ATTR_ROWS_FETCHED_PTR || attribute == SQL_ATTR_ROW_STATUS_PTR;
  Log() += "SQLSetStmtAttr(" + std::to_string(attribute) + "," +
           (pointer ? std::string(value ? "ptr" : "null") : std::to_string(reinterpret_cast<SQLULEN>(value))) +
           ") -> " + std::to_string(rc) + "\n";
  return rc;
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLPrepare");
  const SQLRETURN rc = next(stmt, text, length);
  Log() += "SQLPrepare -> " + std::to_string(rc) + "\n";
  return rc;
}

}  // extern "C"
