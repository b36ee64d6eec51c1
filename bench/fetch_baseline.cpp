// fetch_baseline DSN USER PASSWORD SQL [--no-long-data | --blocks | --blocks-threaded]
//
// The row-by-row fetch limit the export is measured against: opens the
// connection as odbc2vok does, then makes the ODBC calls of a row-by-row
// fetch (the same attributes, cursor and column-wise binding into one row
// buffer, one fetch call per row, long data read whole in 8192-byte pieces
// after each fetch) and does nothing else with the rows: no copying, encoding
// or writing. With --no-long-data, long-data columns are not read at all, and
// binary columns not bound: the driver's own floor for a statement with long
// columns, whose short ones alone are fetched.
//
// With --blocks, the block-fetch limit: the same attributes and bindings, but
// column-wise arrays of kBlockRows rows (SQL_ATTR_ROW_ARRAY_SIZE), the rows
// fetched and their status counted by the driver, one fetch call a block, and
// nothing done with the rows. A statement with long-data columns, which the
// export fetches row by row, has no such limit: it is refused.
//
// With --blocks-threaded, the same in a process that has a second thread, which
// only waits: the block-fetch limit of a process shaped as odbc2vok is where
// its watchdog thread waits beside the fetching (a job with a time limit, or
// on a server).
#include "source/odbc_headers.h"

#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_page.h"
#include "platform/files.h"
#include "source/column_binding.h"
#include "source/database.h"
#include "source/driver_manager.h"
#include "source/errors.h"
#include "source/odbc_api.h"
#include "source/odbc_check.h"
#include "source/session.h"

namespace {

using namespace odbc2vok;
using namespace odbc2vok::source;

// Rows in a block where the export fetches blocks of narrow rows.
constexpr SQLULEN kBlockRows = 500;

struct Column {
  SQLSMALLINT c_type = SQL_C_DEFAULT;
  SQLLEN buffer_length = 0;
  bool long_data = false;
  size_t offset = 0;
  SQLLEN indicator = 0;
};

// One fetch call a block into column-wise arrays, until the end of the result.
long long FetchBlocks(SQLHANDLE stmt, const std::vector<Column>& columns) {
  std::vector<std::vector<unsigned char>> values(columns.size());
  std::vector<std::vector<SQLLEN>> indicators(columns.size());
  SQLULEN fetched = 0;
  std::vector<SQLUSMALLINT> status(kBlockRows);
  source::CheckResult(SQL_HANDLE_STMT, stmt,
                      api::SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kBlockRows), 0));
  api::SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  api::SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);
  for (size_t i = 0; i < columns.size(); ++i) {
    values[i].assign(kBlockRows * static_cast<size_t>(std::max<SQLLEN>(columns[i].buffer_length, 32)), 0);
    indicators[i].assign(kBlockRows, 0);
    api::SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), columns[i].c_type, values[i].data(),
                    std::max<SQLLEN>(columns[i].buffer_length, 32), indicators[i].data());
  }
  long long rows = 0;
  for (;;) {
    const SQLRETURN result = api::SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0);
    if (result == SQL_NO_DATA) break;
    source::CheckResult(SQL_HANDLE_STMT, stmt, result);
    rows += static_cast<long long>(fetched);
  }
  return rows;
}

int Run(const std::string& dsn, const std::string& user, const std::string& password, std::string sql,
        bool read_long_data, bool blocks) {
  // The driver manager the job is told of, where the bench times its calls.
  const std::string driver_manager = platform::Environment("ODBC2VOK_DRIVER_MANAGER");
  source::UseDriverManager(driver_manager.empty() ? "libodbc.so.2" : driver_manager);
  DatabaseLayer layer;
  Session session;
  Database database(&session);
  database.SetDataSourceName(dsn);
  database.SetLoginPrompt(nullptr);
  database.SetCredentials({user, password});
  database.Open();

  SQLHANDLE stmt = SQL_NULL_HANDLE;
  SQLHANDLE dbc = database.ConnectionHandle();
  source::CheckResult(SQL_HANDLE_DBC, dbc, api::SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
  std::string head = sql.substr(0, 10);
  for (char& ch : head) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  const bool forward_only = head.find("select ") != std::string::npos;
  const SQLULEN cursor = forward_only ? SQL_CURSOR_FORWARD_ONLY
                                      : static_cast<SQLULEN>(database.Driver().preferred_cursor_type);
  api::SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), SQL_IS_INTEGER);
  api::SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursor), SQL_IS_UINTEGER);
  api::SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), SQL_IS_INTEGER);
  sql += "\r\n";
  source::CheckResult(SQL_HANDLE_STMT, stmt,
                    api::SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS));

  SQLSMALLINT count = 0;
  api::SQLNumResultCols(stmt, &count);
  std::vector<Column> columns;
  size_t row_size = 0;
  bool any_long = false;
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    char name[129];
    SQLSMALLINT length;
    SQLLEN code = 0, size = 0;
    api::SQLColAttribute(stmt, c, SQL_DESC_NAME, name, sizeof name, &length, &code);
    api::SQLColAttribute(stmt, c, SQL_DESC_TYPE, name, sizeof name, &length, &code);
    if (!HasFixedSize(code)) {
      api::SQLColAttribute(stmt, c, SQL_DESC_DISPLAY_SIZE, name, sizeof name, &length, &size);
    }
    // The binding the export's query chooses, from the same rules.
    const ColumnBinding binding =
        BindingFor(code, size, false, database.Driver(), platform::MaxCharacterBytes(platform::DriverCodePage()), {});
    Column column;
    column.c_type = binding.c_type;
    column.buffer_length = binding.buffer_length;
    // Unread, a column is treated as long data that is never read: unbound.
    const bool binary = binding.field_type == FieldType::kBytes || binding.field_type == FieldType::kVarBytes;
    column.long_data = binding.long_data || (!read_long_data && binary);
    column.offset = row_size;
    if (!column.long_data) row_size += static_cast<size_t>(std::max<SQLLEN>(column.buffer_length, 32)) + 2;
    any_long = any_long || (column.long_data && read_long_data);
    columns.push_back(column);
  }
  if (blocks && any_long) {
    std::fprintf(stderr, "fetch_baseline: --blocks: the statement has long-data columns, fetched row by row\n");
    return 2;
  }
  source::CheckResult(SQL_HANDLE_STMT, stmt, api::SQLExecute(stmt));
  if (blocks) {
    if (!forward_only) {
      std::fprintf(stderr, "fetch_baseline: --blocks: only a forward-only SELECT\n");
      return 2;
    }
    const long long rows = FetchBlocks(stmt, columns);
    api::SQLCloseCursor(stmt);
    api::SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    database.Close();
    std::printf("%lld rows\n", rows);
    return 0;
  }

  std::vector<unsigned char> row(row_size);
  auto bind = [&] {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].long_data) continue;
      api::SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), columns[i].c_type, row.data() + columns[i].offset,
                      columns[i].buffer_length, &columns[i].indicator);
    }
  };
  bind();
  char piece[8192];
  long long rows = 0;
  for (long long r = 1;; ++r) {
    SQLRETURN result = forward_only ? api::SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0)
                                    : api::SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, static_cast<SQLLEN>(r));
    if (result == SQL_NO_DATA) break;
    source::CheckResult(SQL_HANDLE_STMT, stmt, result);
    ++rows;
    if (!any_long) continue;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (!columns[i].long_data) continue;
      api::SQLFreeStmt(stmt, SQL_UNBIND);
      if (!forward_only) api::SQLSetPos(stmt, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE);
      const SQLLEN room = columns[i].c_type == SQL_C_CHAR ? 8191 : 8192;
      for (;;) {
        std::memset(piece, 0, sizeof piece);
        SQLLEN length = 0;
        SQLRETURN got = api::SQLGetData(stmt, static_cast<SQLUSMALLINT>(i + 1), columns[i].c_type, piece,
                                        sizeof piece, &length);
        if (!SQL_SUCCEEDED(got) || length <= room) break;
      }
    }
    bind();
  }
  api::SQLCloseCursor(stmt);
  api::SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  database.Close();
  std::printf("%lld rows\n", rows);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string option = argc == 6 ? argv[5] : "";
  const bool no_long_data = option == "--no-long-data";
  const bool threaded = option == "--blocks-threaded";
  const bool blocks = option == "--blocks" || threaded;
  if (argc != 5 && !no_long_data && !blocks) {
    std::fprintf(stderr, "usage: fetch_baseline DSN USER PASSWORD SQL [--no-long-data | --blocks | --blocks-threaded]\n");
    return 2;
  }
  // A second thread that only waits, as odbc2vok's watchdog does: its mere
  // presence makes the C library take every lock with an atomic instruction,
  // which the SQLite library does dozens of times a row.
  std::promise<void> quit;
  std::thread idle;
  if (threaded) idle = std::thread([done = quit.get_future()] { done.wait(); });
  int status = 1;
  try {
    status = Run(argv[1], argv[2], argv[3], argv[4], !no_long_data, blocks);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "fetch_baseline: %s\n", failure.what());
  }
  if (idle.joinable()) {
    quit.set_value();
    idle.join();
  }
  return status;
}
