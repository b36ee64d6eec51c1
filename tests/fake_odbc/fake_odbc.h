// Control of the fake driver manager, for tests in the same process (the fake
// and the program under test then share one loaded copy). A test in another
// process gives the script in the file named by FAKE_ODBC_SCRIPT and reads the
// call log from the file named by FAKE_ODBC_LOG.
//
// Script lines (blank lines and lines starting with # are ignored):
//   rc FUNCTION[#N] CODE            the Nth call (every call without #N) returns CODE
//   diag FUNCTION[#N] STATE TEXT    ...and leaves a diagnostic record (repeatable)
//   info N TEXT | info N =NUMBER    an SQLGetInfo answer, as text or as a number
//   column NAME TYPE SIZE           a result column (name "-" is empty; escapes as in values, \s a blank)
//   row V1|V2|...                   a result row; \N is NULL; \x turns on escapes
//   typeinfo DATA_TYPE SQL_DATA_TYPE  a row of SQLGetTypeInfo(SQL_ALL_TYPES)
//   colattr N FIELD VALUE           overrides one SQLColAttribute answer
//   diagcount any N                 the record count reported, whatever is stored
//   diagcount resultcols N          the next SQLNumResultCols answers N (one line a call)
//   rows COUNT V1|V2|...            COUNT rows; "#" in a value is the row number
//   unterminated                    too long character values fill their buffer, no zero
//   rowarray refuse | change N      SQL_ATTR_ROW_ARRAY_SIZE refused, or N rows taken instead (01S02)
//   rowerror ROW STATE TEXT         in a block fetch, row ROW's status is an error with this record
//   norowsfetched                   a block fetch leaves SQL_ATTR_ROWS_FETCHED_PTR unwritten
//   bindoffset honour|stale|ignore|refuse  SQL_ATTR_ROW_BIND_OFFSET_PTR moves the bindings at each
//                                   fetch (the default), by the offset of the first fetch only, is
//                                   taken but moves nothing, or is refused
//   driver NAME                     SQLDriverConnect finds only the drivers so named (IM002 else)
//   allocfailgiveshandle            a failed SQLAllocHandle hands out its new handle all the same
//   thread                          SQLConnect starts a thread of the driver's, as many drivers do
//   describeafterexecute            a statement reports no result columns until it is executed
//   results N1 N2 ...               SQLMoreResults gives further results of N1, N2... columns, then no data
//   param TYPE SIZE DIGITS          SQLDescribeParam's answer for the next marker; a marker
//                                   without one is refused (IM001), as by a driver that cannot describe
// SQLExecute logs each bound parameter's value as it then reads it: "parameter N: VALUE".
// SQLDescribeCol gives a column's name, type and size as "column" set them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

void fake_odbc_reset(void);
// Appends script lines; returns 0, or the number of the first unreadable line.
int fake_odbc_script(const char* text);
// The calls made since the last reset, one per line.
const char* fake_odbc_log(void);

#ifdef __cplusplus
}
#endif
