#include "source/odbc_api.h"

#include <array>
#include <memory>
#include <string>

#include "platform/dynamic_library.h"
#include "source/driver_manager.h"
#include "source/errors.h"

namespace odbc2vok {

namespace {

enum Entry {
  kSQLAllocHandle, kSQLBindCol, kSQLBindParameter, kSQLBulkOperations, kSQLCloseCursor,
  kSQLColAttribute, kSQLConnect, kSQLDisconnect, kSQLDriverConnect, kSQLExecDirect, kSQLExecute,
  kSQLFetch, kSQLFetchScroll, kSQLFreeHandle, kSQLFreeStmt, kSQLGetData, kSQLGetDiagField,
  kSQLGetDiagRec, kSQLGetInfo, kSQLGetTypeInfo, kSQLNumResultCols, kSQLPrepare, kSQLRowCount,
  kSQLSetConnectAttr, kSQLSetCursorName, kSQLSetEnvAttr, kSQLSetPos, kSQLSetStmtAttr,
  kEntryCount
};

// The driver manager's state: the library (none until the first call) and
// one slot per entry point, empty until that entry point is first used.
struct DriverManagerState {
  std::string library_name = platform::kDefaultDriverManager;
  std::unique_ptr<platform::DynamicLibrary> library;
  struct Slot {
    const char* name;
    void* address;
  };
  std::array<Slot, kEntryCount> slots = {{
      {"SQLAllocHandle", nullptr},   {"SQLBindCol", nullptr},       {"SQLBindParameter", nullptr},
      {"SQLBulkOperations", nullptr}, {"SQLCloseCursor", nullptr},  {"SQLColAttribute", nullptr},
      {"SQLConnect", nullptr},       {"SQLDisconnect", nullptr},    {"SQLDriverConnect", nullptr},
      {"SQLExecDirect", nullptr},    {"SQLExecute", nullptr},       {"SQLFetch", nullptr},
      {"SQLFetchScroll", nullptr},   {"SQLFreeHandle", nullptr},    {"SQLFreeStmt", nullptr},
      {"SQLGetData", nullptr},       {"SQLGetDiagField", nullptr},  {"SQLGetDiagRec", nullptr},
      {"SQLGetInfo", nullptr},       {"SQLGetTypeInfo", nullptr},   {"SQLNumResultCols", nullptr},
      {"SQLPrepare", nullptr},       {"SQLRowCount", nullptr},      {"SQLSetConnectAttr", nullptr},
      {"SQLSetCursorName", nullptr}, {"SQLSetEnvAttr", nullptr},    {"SQLSetPos", nullptr},
      {"SQLSetStmtAttr", nullptr},
  }};
};

DriverManagerState& State() {
  static DriverManagerState state;
  return state;
}

void* Resolve(Entry entry) {
  DriverManagerState& dm = State();
  auto& slot = dm.slots[entry];
  if (slot.address != nullptr) return slot.address;
  int error = 0;
  if (!dm.library) {
    dm.library = platform::DynamicLibrary::Load(dm.library_name, error);
    if (!dm.library) {
      throw OdbcError("Unable to load " + dm.library_name + " Error #" + std::to_string(error));
    }
  }
  void* address = dm.library->Symbol(slot.name, error);
  if (address == nullptr) {
    throw OdbcError("Function " + std::string(slot.name) + " not found in " + dm.library_name +
                     " Error #" + std::to_string(error));
  }
  slot.address = address;
  return address;
}

template <typename Function>
Function Slot(Entry entry) {
  return reinterpret_cast<Function>(Resolve(entry));
}

}  // namespace

namespace odbc {

void UseDriverManager(const std::string& library) { State().library_name = library; }

void UnloadDriverManager() {
  DriverManagerState& dm = State();
  for (auto& slot : dm.slots) slot.address = nullptr;
  dm.library.reset();
}

}  // namespace odbc

namespace api {

#define ODBC2VOK_CALL(name, ...) Slot<decltype(&::name)>(k##name)(__VA_ARGS__)

SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  return ODBC2VOK_CALL(SQLAllocHandle, type, input, output);
}
SQLRETURN SQLBindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value,
                     SQLLEN length, SQLLEN* indicator) {
  return ODBC2VOK_CALL(SQLBindCol, stmt, column, c_type, value, length, indicator);
}
SQLRETURN SQLCloseCursor(SQLHSTMT stmt) { return ODBC2VOK_CALL(SQLCloseCursor, stmt); }
SQLRETURN SQLColAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                          SQLSMALLINT text_length, SQLSMALLINT* length, SQLLEN* number) {
  return ODBC2VOK_CALL(SQLColAttribute, stmt, column, field, text, text_length, length, number);
}
SQLRETURN SQLConnect(SQLHDBC dbc, SQLCHAR* server, SQLSMALLINT server_length, SQLCHAR* user,
                     SQLSMALLINT user_length, SQLCHAR* password, SQLSMALLINT password_length) {
  return ODBC2VOK_CALL(SQLConnect, dbc, server, server_length, user, user_length, password,
                       password_length);
}
SQLRETURN SQLDisconnect(SQLHDBC dbc) { return ODBC2VOK_CALL(SQLDisconnect, dbc); }
SQLRETURN SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT in_length,
                           SQLCHAR* out, SQLSMALLINT out_max, SQLSMALLINT* out_length,
                           SQLUSMALLINT completion) {
  return ODBC2VOK_CALL(SQLDriverConnect, dbc, window, in, in_length, out, out_max, out_length,
                       completion);
}
SQLRETURN SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  return ODBC2VOK_CALL(SQLExecDirect, stmt, text, length);
}
SQLRETURN SQLExecute(SQLHSTMT stmt) { return ODBC2VOK_CALL(SQLExecute, stmt); }
SQLRETURN SQLFetch(SQLHSTMT stmt) { return ODBC2VOK_CALL(SQLFetch, stmt); }
SQLRETURN SQLFetchScroll(SQLHSTMT stmt, SQLSMALLINT orientation, SQLLEN offset) {
  return ODBC2VOK_CALL(SQLFetchScroll, stmt, orientation, offset);
}
SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  return ODBC2VOK_CALL(SQLFreeHandle, type, handle);
}
SQLRETURN SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  return ODBC2VOK_CALL(SQLFreeStmt, stmt, option);
}
SQLRETURN SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value,
                     SQLLEN length, SQLLEN* indicator) {
  return ODBC2VOK_CALL(SQLGetData, stmt, column, c_type, value, length, indicator);
}
SQLRETURN SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                          SQLSMALLINT field, SQLPOINTER info, SQLSMALLINT length,
                          SQLSMALLINT* out_length) {
  return ODBC2VOK_CALL(SQLGetDiagField, type, handle, record, field, info, length, out_length);
}
SQLRETURN SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                        SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT text_max,
                        SQLSMALLINT* text_length) {
  return ODBC2VOK_CALL(SQLGetDiagRec, type, handle, record, state, native, text, text_max,
                       text_length);
}
SQLRETURN SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT length,
                     SQLSMALLINT* out_length) {
  return ODBC2VOK_CALL(SQLGetInfo, dbc, info, value, length, out_length);
}
SQLRETURN SQLGetTypeInfo(SQLHSTMT stmt, SQLSMALLINT type) {
  return ODBC2VOK_CALL(SQLGetTypeInfo, stmt, type);
}
SQLRETURN SQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) {
  return ODBC2VOK_CALL(SQLNumResultCols, stmt, count);
}
SQLRETURN SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  return ODBC2VOK_CALL(SQLPrepare, stmt, text, length);
}
SQLRETURN SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                            SQLINTEGER length) {
  return ODBC2VOK_CALL(SQLSetConnectAttr, dbc, attribute, value, length);
}
SQLRETURN SQLSetCursorName(SQLHSTMT stmt, SQLCHAR* name, SQLSMALLINT length) {
  return ODBC2VOK_CALL(SQLSetCursorName, stmt, name, length);
}
SQLRETURN SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  return ODBC2VOK_CALL(SQLSetEnvAttr, env, attribute, value, length);
}
SQLRETURN SQLSetPos(SQLHSTMT stmt, SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT lock) {
  return ODBC2VOK_CALL(SQLSetPos, stmt, row, operation, lock);
}
SQLRETURN SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                         SQLINTEGER length) {
  return ODBC2VOK_CALL(SQLSetStmtAttr, stmt, attribute, value, length);
}

#undef ODBC2VOK_CALL

}  // namespace api
}  // namespace odbc2vok
