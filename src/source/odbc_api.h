// The driver manager's entry points, each resolved on its first use and kept.
// Every ODBC call of the database layer goes through api::SQLxxx, which takes
// the arguments of the standard ODBC function of the same name; a failed load
// or lookup raises OdbcError. Internal to src/source.
//
// ODBC2VOK_ENTRY_POINTS is the one list of them: the table of names and
// addresses and the typed wrappers all follow from it.
#pragma once

#include "source/odbc_headers.h"

#define ODBC2VOK_ENTRY_POINTS(X)                                                                    \
  X(SQLAllocHandle) X(SQLBindCol) X(SQLBindParameter) X(SQLCancel) X(SQLCloseCursor) X(SQLColAttribute) \
  X(SQLConnect) X(SQLDescribeCol) X(SQLDescribeParam) X(SQLDisconnect) X(SQLDriverConnect)          \
  X(SQLExecute) X(SQLFetch) X(SQLFetchScroll) X(SQLFreeHandle) X(SQLFreeStmt)                     \
  X(SQLGetData) X(SQLGetDiagField) X(SQLGetDiagRec) X(SQLGetInfo) X(SQLGetTypeInfo)                 \
  X(SQLMoreResults) X(SQLNumResultCols) X(SQLPrepare) X(SQLSetConnectAttr) X(SQLSetEnvAttr)         \
  X(SQLSetPos) X(SQLSetStmtAttr)

namespace odbc2vok::source::api {

enum class Entry {
#define ODBC2VOK_ENTRY(name) k##name,
  ODBC2VOK_ENTRY_POINTS(ODBC2VOK_ENTRY)
#undef ODBC2VOK_ENTRY
};

// The address of |entry| in the driver manager, loading it first if need be.
void* Resolve(Entry entry);

// The typed call of an entry point: the parameters of the standard function,
// so that arguments convert as they would in a direct call.
template <Entry entry, typename Function>
struct Call;
template <Entry entry, typename Result, typename... Parameters>
struct Call<entry, Result(SQL_API*)(Parameters...)> {
  static Result Invoke(Parameters... arguments) {
    return reinterpret_cast<Result(SQL_API*)(Parameters...)>(Resolve(entry))(arguments...);
  }
};

#define ODBC2VOK_ENTRY(name) \
  inline constexpr auto name = &Call<Entry::k##name, decltype(&::name)>::Invoke;
ODBC2VOK_ENTRY_POINTS(ODBC2VOK_ENTRY)
#undef ODBC2VOK_ENTRY

}  // namespace odbc2vok::source::api
