// unixODBC's driver manager, timed: loaded by odbc2vok or fetch_baseline in
// its place (ODBC2VOK_DRIVER_MANAGER), this library times the execute, every
// block or row fetch and every read of long data (with the cursor moves
// before them), and at the program's exit appends one line to the file that
// ODBC2VOK_CALL_CLOCK names, in milliseconds:
//   "before_execute execute fetching in_fetch_calls after total"
// fetching runs from the first fetch call after the execute to the return
// of the last, and in_fetch_calls is the driver's share of it: the rest is
// the program's own work between the calls. before_execute and total count
// from the loading of this library, at the program's first ODBC call, not
// from the program's start. Every other entry point is the driver manager's own,
// found through this library's dependency on it. A process copied from the
// program (odbc2vok's helper) writes nothing.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

struct Times {
  Clock::time_point started = Clock::now();
  Clock::time_point execute_began, execute_ended, first_fetch, last_fetch_ended;
  Clock::duration in_fetch{};
  long fetches = 0;
  pid_t process = getpid();

  ~Times() {
    const char* path = std::getenv("ODBC2VOK_CALL_CLOCK");
    if (path == nullptr || fetches == 0 || getpid() != process) return;
    const auto ms = [](Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); };
    const Clock::time_point ended = Clock::now();
    if (FILE* file = std::fopen(path, "a")) {
      std::fprintf(file, "%.1f %.1f %.1f %.1f %.1f %.1f\n", ms(execute_began - started),
                   ms(execute_ended - execute_began), ms(last_fetch_ended - first_fetch), ms(in_fetch),
                   ms(ended - last_fetch_ended), ms(ended - started));
      std::fclose(file);
    }
  }
};

Times times;

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// One fetch call, timed.
template <typename Call>
SQLRETURN TimedFetch(Call call) {
  const Clock::time_point began = Clock::now();
  if (times.fetches++ == 0) times.first_fetch = began;
  const SQLRETURN rc = call();
  times.last_fetch_ended = Clock::now();
  times.in_fetch += times.last_fetch_ended - began;
  return rc;
}

// One read of a long value's piece, or a move of the cursor to its row,
// timed: part of the fetching.
template <typename Call>
SQLRETURN TimedRead(Call call) {
  const Clock::time_point began = Clock::now();
  const SQLRETURN rc = call();
  times.in_fetch += Clock::now() - began;
  return rc;
}

}  // namespace

extern "C" {

SQLRETURN SQL_API SQLExecute(SQLHSTMT stmt) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT)>("SQLExecute");
  times.execute_began = Clock::now();
  const SQLRETURN rc = next(stmt);
  times.execute_ended = Clock::now();
  // The fetching is the result's: rows fetched on the way to the execute,
  // a catalog's, are not.
  times.fetches = 0;
  times.in_fetch = Clock::duration::zero();
  return rc;
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT stmt, SQLSMALLINT orientation, SQLLEN offset) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT, SQLSMALLINT, SQLLEN)>("SQLFetchScroll");
  return TimedFetch([&] { return next(stmt, orientation, offset); });
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT)>("SQLFetch");
  return TimedFetch([&] { return next(stmt); });
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value, SQLLEN room,
                             SQLLEN* indicator) {
  static const auto next =
      Next<SQLRETURN(SQL_API*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)>("SQLGetData");
  return TimedRead([&] { return next(stmt, column, type, value, room, indicator); });
}

SQLRETURN SQL_API SQLSetPos(SQLHSTMT stmt, SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT lock) {
  static const auto next = Next<SQLRETURN(SQL_API*)(SQLHSTMT, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT)>("SQLSetPos");
  return TimedRead([&] { return next(stmt, row, operation, lock); });
}

}  // extern "C"
