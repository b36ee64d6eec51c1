// The driver manager's entry points, each resolved on its first use and kept.
// Every ODBC call of the database layer goes through these functions, which
// have the signatures of the standard ODBC functions of the same name; a
// failed load or lookup raises OdbcError. Internal to src/source.
#pragma once

#include "source/odbc_headers.h"

namespace odbc2vok::api {

SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output);
SQLRETURN SQLBindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value,
                     SQLLEN length, SQLLEN* indicator);
SQLRETURN SQLCloseCursor(SQLHSTMT stmt);
SQLRETURN SQLColAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                          SQLSMALLINT text_length, SQLSMALLINT* length, SQLLEN* number);
SQLRETURN SQLConnect(SQLHDBC dbc, SQLCHAR* server, SQLSMALLINT server_length, SQLCHAR* user,
                     SQLSMALLINT user_length, SQLCHAR* password, SQLSMALLINT password_length);
SQLRETURN SQLDisconnect(SQLHDBC dbc);
SQLRETURN SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT in_length,
                           SQLCHAR* out, SQLSMALLINT out_max, SQLSMALLINT* out_length,
                           SQLUSMALLINT completion);
SQLRETURN SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length);
SQLRETURN SQLExecute(SQLHSTMT stmt);
SQLRETURN SQLFetch(SQLHSTMT stmt);
SQLRETURN SQLFetchScroll(SQLHSTMT stmt, SQLSMALLINT orientation, SQLLEN offset);
SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle);
SQLRETURN SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option);
SQLRETURN SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value,
                     SQLLEN length, SQLLEN* indicator);
SQLRETURN SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                          SQLSMALLINT field, SQLPOINTER info, SQLSMALLINT length,
                          SQLSMALLINT* out_length);
SQLRETURN SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                        SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT text_max,
                        SQLSMALLINT* text_length);
SQLRETURN SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT length,
                     SQLSMALLINT* out_length);
SQLRETURN SQLGetTypeInfo(SQLHSTMT stmt, SQLSMALLINT type);
SQLRETURN SQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* count);
SQLRETURN SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length);
SQLRETURN SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value,
                            SQLINTEGER length);
SQLRETURN SQLSetCursorName(SQLHSTMT stmt, SQLCHAR* name, SQLSMALLINT length);
SQLRETURN SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length);
SQLRETURN SQLSetPos(SQLHSTMT stmt, SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT lock);
SQLRETURN SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                         SQLINTEGER length);

}  // namespace odbc2vok::api
