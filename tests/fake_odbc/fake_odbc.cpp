// A scriptable stand-in for the ODBC driver manager: exports the ODBC entry
// points with their real signatures, answers as its script says, and records
// every call with its arguments. See fake_odbc.h for the script.
#include "fake_odbc.h"

#include <sql.h>
#include <unistd.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One diagnostic record, a SQLSTATE with its message. SQLGetDiagRec hands these out by number,
// counting from 1, from the handle the failing call was made on.
struct Diag {
  std::string state, text;
};

// A scripted answer for one function. Outcome takes the first rule in script order that matches,
// so a rule for one numbered call has to stand before a rule for the same function without a
// number; otherwise the general one answers first.
struct Rule {
  std::string function;
  int call = 0;  // 0: every call
  SQLRETURN rc = SQL_SUCCESS;
  std::vector<Diag> diags;
};

// A result column as SQLDescribeCol and SQLColAttribute report it. The number of these is also
// what SQLNumResultCols answers unless the script forces another count.
struct Column {
  std::string name;
  int type = SQL_VARCHAR;
  long size = 0;
};

// What SQLBindCol was given. The addresses belong to the caller and are written to at fetch time,
// so they have to stay valid until the column is unbound or bound again.
struct Binding {
  SQLSMALLINT c_type = 0;
  SQLPOINTER value = nullptr;
  SQLLEN length = 0;
  SQLLEN* indicator = nullptr;
};

// What SQLBindParameter was given. Value and indicator are read when SQLExecute runs, not when the
// parameter is bound, so the caller may fill them in between.
struct ParamBinding {
  SQLSMALLINT c_type = 0;
  SQLPOINTER value = nullptr;
  SQLLEN* indicator = nullptr;
};

// The type, size and decimal digits that a "param" line of the script gives for one parameter
// marker.
struct ParamDescription {
  int type = 0;
  unsigned long size = 0;
  int digits = 0;
};

// The object behind an SQLHANDLE of whatever kind. Environments and connections use the type, name
// and diagnostics; the remaining fields hold the state of a statement.
struct Handle {
  SQLSMALLINT type;
  std::string name;
  std::vector<Diag> diags;
  // Set by SQLExecute; SQLNumResultCols looks at it when the script says "describeafterexecute".
  bool executed = false;
  // Statements:
  bool type_info = false;
  // After a block fetch this is the number of the block's last row, so that the next SQLFetch
  // starts right behind it.
  long position = 0;  // rows fetched: 0 before the first
  std::map<int, Binding> bindings;
  std::map<int, ParamBinding> parameters;
  // For each column, how many bytes SQLGetData has handed out already. FetchTo clears it when it
  // delivers rows, and SQLSetPos clears it when it chooses another row, since the offsets hold for
  // one row's values.
  std::map<int, size_t> get_data_offset;
  // Block fetch: the rows asked for a call, where their count and statuses go,
  // and the first row of the block delivered last.
  SQLULEN row_array_size = 1;
  SQLULEN* rows_fetched = nullptr;
  SQLUSMALLINT* row_status = nullptr;
  SQLLEN* bind_offset = nullptr;  // SQL_ATTR_ROW_BIND_OFFSET_PTR
  std::optional<SQLLEN> kept_offset;  // "bindoffset stale": the offset of the first fetch
  long block_start = 0;
  long get_data_row = 0;  // the row SQLSetPos chose in the block, 0: none
};

// Everything the script says and everything recorded so far, shared by all handles. There is no
// lock, so calls that use it must not run at the same time.
struct State {
  std::vector<Rule> rules;
  // Calls so far by function name, counted over all handles together; the numbers after "#" in the
  // script refer to these.
  std::map<std::string, int> calls;
  std::map<std::string, int> diag_count;
  std::map<int, std::string> info_text;
  std::map<int, long> info_number;
  std::vector<Column> columns;
  // The result set. An empty optional is NULL, which keeps it apart from an empty string.
  std::vector<std::vector<std::optional<std::string>>> rows;
  // The rows fetched after SQLGetTypeInfo, as pairs of data type and SQL data type.
  std::vector<std::pair<int, int>> type_rows;
  // Forced answers of SQLColAttribute by column and field identifier. They are kept as text and
  // turned into a number when the field is a numeric one.
  std::map<std::pair<int, int>, std::string> colattr;
  std::map<std::string, int> counters;
  // Callers hold raw pointers to these handles. The unique_ptr keeps each Handle at its address
  // while the vector grows; storing Handle objects directly would leave the callers' pointers
  // dangling on reallocation.
  std::vector<std::unique_ptr<Handle>> handles;
  std::string log;
  bool loaded_from_environment = false;
  bool unterminated = false;  // cut character values fill their buffer without a zero
  // How SQLSetStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE) answers: 0 grants it, -1
  // refuses it, N > 0 takes N rows instead (01S02).
  long row_array_answer = 0;
  std::map<long, Diag> row_errors;  // rows whose status is an error, by number
  bool no_rows_fetched = false;     // a block fetch leaves the count of its rows unwritten
  // What SQLSetStmtAttr(SQL_ATTR_ROW_BIND_OFFSET_PTR) does: "honour" adds the
  // offset to the bound addresses at each fetch, "stale" adds the one it read
  // at its first fetch, "ignore" takes the attribute and writes where the
  // columns are bound, "refuse" refuses it (HYC00).
  std::string bind_offsets = "honour";
  std::vector<std::string> drivers;  // the drivers SQLDriverConnect finds; any when none
  // Set by "diagcount resultcols N" and by SQLMoreResults. Each SQLNumResultCols call takes one
  // from the front.
  std::deque<int> forced_result_cols;  // answers of the next SQLNumResultCols calls
  std::deque<int> further_results;     // the column counts of the results after the first
  // Marker 1 is the first element. A marker beyond the end gets IM001.
  std::vector<ParamDescription> params;  // SQLDescribeParam's answers, by marker
  bool describe_after_execute = false;
  bool start_thread = false;
  bool failed_allocation_gives_handle = false;  // a failed SQLAllocHandle hands its handle out all the same  // SQLConnect starts a thread that lives as long as the process  // a statement has no result columns until it is executed
};

// The state is built on first use, so an ODBC call made during another file's static
// initialisation finds it ready.
State& S() {
  static State state;
  return state;
}

int ParseScript(const std::string& text);

// Reads the script named by FAKE_ODBC_SCRIPT, once. Outcome calls this, so a program that knows
// nothing of fake_odbc_script can still be driven from outside.
void LoadFromEnvironment() {
  State& s = S();
  if (s.loaded_from_environment) return;
  // Set before the script is looked for, so that a process without the variable does not search
  // again on later calls.
  s.loaded_from_environment = true;
  if (const char* file = std::getenv("FAKE_ODBC_SCRIPT")) {
    std::ifstream in(file);
    std::stringstream buffer;
    buffer << in.rdbuf();
    ParseScript(buffer.str());
  }
}

// Adds the line to the log in memory and, if FAKE_ODBC_LOG names a file, to that file too. The
// file is opened and closed for each line, so the lines written so far are there even if the
// process dies in a later call.
void Log(const std::string& line) {
  S().log += line + "\n";
  if (const char* file = std::getenv("FAKE_ODBC_LOG")) {
    if (FILE* f = std::fopen(file, "a")) {
      std::fputs((line + "\n").c_str(), f);
      std::fclose(f);
    }
  }
}

Handle* H(SQLHANDLE handle) { return static_cast<Handle*>(handle); }

// Handles are logged by name, such as "stmt1", and not by address, so the log reads the same from
// one run to the next.
std::string Name(SQLHANDLE handle) { return handle ? H(handle)->name : std::string("null"); }

// SQL_NTS means the text ends at its zero; any other length is taken as given and the text need
// not be terminated.
std::string Str(const SQLCHAR* text, SQLINTEGER length = SQL_NTS) {
  if (text == nullptr) return "(null)";
  const char* chars = reinterpret_cast<const char*>(text);
  return length == SQL_NTS ? std::string(chars) : std::string(chars, static_cast<size_t>(length));
}

// The result the script gives this call, with its diagnostic records posted on |handle|.
SQLRETURN Outcome(const std::string& function, SQLHANDLE handle, SQLRETURN normal = SQL_SUCCESS) {
  LoadFromEnvironment();
  State& s = S();
  // Counted whether or not a rule matches, starting at 1. With "rc SQLFetch#3 -1" the first two
  // fetches pass by the rule and the third one returns -1.
  int call = ++s.calls[function];
  for (const Rule& rule : s.rules) {
    if (rule.function != function || (rule.call != 0 && rule.call != call)) continue;
    if (handle != nullptr) {
      // Replaces the records of the call before, so the handle shows what belongs to its latest
      // call. Without a matching rule the records are cleared for the same reason.
      H(handle)->diags = rule.diags;
    }
    // A matching rule overrides |normal|, even where the rule's code is success.
    return rule.rc;
  }
  if (handle != nullptr) H(handle)->diags.clear();
  return normal;
}

// Turns the backslash escapes of a script value into characters. A letter without a meaning of its
// own stands for itself, so two backslashes give one, and a lone backslash at the end of the value
// is kept.
std::string Unescape(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      char next = value[++i];
      if (next == 'n') out += '\n';
      else if (next == 'r') out += '\r';
      else if (next == 't') out += '\t';
      else if (next == 's') out += ' ';
      else if (next == '0') out += '\0';
      else if (next == 'p') out += '|';
      else if (next == 'R' && i + 1 < value.size()) {
        // \RnnnnC: C repeated nnnn times (a long value in a short script)
        size_t end = i + 1;
        while (end < value.size() && isdigit(static_cast<unsigned char>(value[end]))) ++end;
        // The digits run as far as they can, so the repeated character cannot be a digit itself.
        // "\R5000x" gives 5000 times "x", and reading goes on behind the "x".
        size_t count = std::stoul(value.substr(i + 1, end - i - 1));
        out.append(count, value[end]);
        i = end;
      } else out += next;
    } else {
      out += value[i];
    }
  }
  return out;
}

// Adds the script's lines to the state and returns 0, or the number, from 1, of the first line it
// does not understand. Lines before that one stay in effect. Nothing is cleared first, so several
// scripts add up until fake_odbc_reset.
int ParseScript(const std::string& text) {
  State& s = S();
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Lets a script with CRLF line ends through; the return character would otherwise stick to the
    // last value of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string word;
    in >> word;
    // Splits "SQLFetch#2" into the function and call number 2. Without a "#" the call number is 0,
    // which matches all calls.
    auto function_and_call = [&](std::string call_name, Rule& rule) {
      size_t hash = call_name.find('#');
      rule.function = call_name.substr(0, hash);
      rule.call = hash == std::string::npos ? 0 : std::stoi(call_name.substr(hash + 1));
    };
    if (word == "rc") {
      std::string call_name;
      int rc;
      if (!(in >> call_name >> rc)) return number;
      Rule rule;
      function_and_call(call_name, rule);
      rule.rc = static_cast<SQLRETURN>(rc);
      s.rules.push_back(rule);
    } else if (word == "diag") {
      std::string call_name, state, rest;
      if (!(in >> call_name >> state)) return number;
      std::getline(in, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      Rule probe;
      function_and_call(call_name, probe);
      Rule* target = nullptr;
      // A "diag" line belongs to an "rc" line written earlier with the same function and the same
      // call number. If there is none, the line is rejected. Several "diag" lines for one rule
      // become its records in order.
      for (Rule& rule : s.rules) {
        if (rule.function == probe.function && rule.call == probe.call) target = &rule;
      }
      if (target == nullptr) return number;
      target->diags.push_back({state, Unescape(rest)});
    } else if (word == "info") {
      int type;
      std::string rest;
      if (!(in >> type)) return number;
      std::getline(in, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      // "info 81 =3" stores the number 3, while "info 81 3" stores the text "3". SQLGetInfo writes
      // the two in different ways, so the equals sign decides what the caller's buffer receives.
      if (!rest.empty() && rest[0] == '=') s.info_number[type] = std::stol(rest.substr(1));
      else s.info_text[type] = rest;
    } else if (word == "column") {
      Column column;
      if (!(in >> column.name >> column.type >> column.size)) return number;
      // The name is read as one word, so an empty name is written "-" and a blank within a name
      // "\s". The dash is tested before unescaping.
      if (column.name == "-") column.name.clear();
      column.name = Unescape(column.name);
      s.columns.push_back(column);
    } else if (word == "row") {
      std::string rest;
      std::getline(in, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      std::vector<std::optional<std::string>> row;
      size_t start = 0;
      for (;;) {
        // The line is cut at the bars before the escapes are resolved, which is why a bar inside a
        // value is written "\p". "a||\N" gives three values: "a", an empty string and NULL.
        size_t bar = rest.find('|', start);
        std::string value = rest.substr(start, bar - start);
        // Compared before Unescape, which would turn "\N" into the letter N and lose the NULL.
        if (value == "\\N") row.push_back(std::nullopt);
        else row.push_back(Unescape(value));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      s.rows.push_back(row);
    } else if (word == "rows") {
      // rows COUNT V1|V2|... : COUNT copies, "#" in a value becomes the row number
      int count;
      std::string rest;
      if (!(in >> count)) return number;
      std::getline(in, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      // "rows 3 #|x" adds the rows 1|x, 2|x and 3|x. The number counts from 1 within this line and
      // takes no account of rows added before it.
      for (int r = 1; r <= count; ++r) {
        std::vector<std::optional<std::string>> row;
        size_t start = 0;
        for (;;) {
          size_t bar = rest.find('|', start);
          std::string value = rest.substr(start, bar - start);
          size_t hash;
          while ((hash = value.find('#')) != std::string::npos) value.replace(hash, 1, std::to_string(r));
          row.push_back(value == "\\N" ? std::nullopt : std::optional<std::string>(Unescape(value)));
          if (bar == std::string::npos) break;
          start = bar + 1;
        }
        s.rows.push_back(row);
      }
    } else if (word == "driver") {
      std::string rest;
      std::getline(in, rest);
      if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
      s.drivers.push_back(rest);
    } else if (word == "allocfailgiveshandle") {
      s.failed_allocation_gives_handle = true;
    } else if (word == "thread") {
      s.start_thread = true;
    } else if (word == "param") {
      ParamDescription param;
      if (!(in >> param.type >> param.size >> param.digits)) return number;
      s.params.push_back(param);
    } else if (word == "describeafterexecute") {
      s.describe_after_execute = true;
    } else if (word == "typeinfo") {
      int data_type, sql_data_type;
      if (!(in >> data_type >> sql_data_type)) return number;
      s.type_rows.emplace_back(data_type, sql_data_type);
    } else if (word == "colattr") {
      int column, field;
      std::string value;
      if (!(in >> column >> field >> value)) return number;
      s.colattr[{column, field}] = value;
    } else if (word == "rowarray") {
      // Either "refuse", or "change" with a positive number such as "change 4"; a count of 0 or
      // less is rejected, because those values of row_array_answer mean something else.
      std::string how;
      if (!(in >> how)) return number;
      if (how == "refuse") s.row_array_answer = -1;
      else if (how == "change" && (in >> s.row_array_answer) && s.row_array_answer > 0) {}
      else return number;
    } else if (word == "rowerror") {
      long row;
      // The row number counts from 1 over the whole result and not within a block. A later line
      // for the same row replaces the earlier one.
      Diag diag;
      if (!(in >> row >> diag.state)) return number;
      std::getline(in, diag.text);
      if (!diag.text.empty() && diag.text[0] == ' ') diag.text.erase(0, 1);
      s.row_errors[row] = diag;
    } else if (word == "results") {
      // "results 2 0 3" queues three further results. Reading stops at the first word that is not
      // a number.
      int columns;
      while (in >> columns) s.further_results.push_back(columns);
    } else if (word == "bindoffset") {
      if (!(in >> s.bind_offsets) || (s.bind_offsets != "honour" && s.bind_offsets != "stale" &&
                                       s.bind_offsets != "ignore" && s.bind_offsets != "refuse")) {
        return number;
      }
    } else if (word == "norowsfetched") {
      s.no_rows_fetched = true;
    } else if (word == "unterminated") {
      s.unterminated = true;
    } else if (word == "diagcount") {
      std::string function;
      int count;
      if (!(in >> function >> count)) return number;
      // "resultcols" queues an answer for one call of SQLNumResultCols. Other names set a lasting
      // count, of which SQLGetDiagField looks up the one named "any".
      if (function == "resultcols") s.forced_result_cols.push_back(count);
      else s.diag_count[function] = count;
    } else {
      return number;
    }
  }
  return 0;
}

// Makes a handle that the state owns, and names it by kind and number: env1, dbc1, stmt1, stmt2. A
// type that is neither an environment nor a connection is named as a statement.
Handle* NewHandle(SQLSMALLINT type) {
  State& s = S();
  const char* prefix = type == SQL_HANDLE_ENV ? "env" : type == SQL_HANDLE_DBC ? "dbc" : "stmt";
  auto handle = std::make_unique<Handle>();
  handle->type = type;
  // The prefix keys the counter, so each kind of handle has its own numbering from 1.
  handle->name = prefix + std::to_string(++s.counters[prefix]);
  s.handles.push_back(std::move(handle));
  return s.handles.back().get();
}

// Converts one script value to the bound C type and writes it with its length or SQL_NULL_DATA.
// |b| is a copy, so moving its addresses to the element leaves the statement's binding as it was.
// A numeric type needs text that starts with a number, since the std::sto functions throw
// otherwise.
void WriteValue(Handle* stmt, int column, const std::optional<std::string>& value, Binding b, SQLULEN element = 0) {
  if (element > 0) {
    // Column-wise binding: the element's place by the buffer length for
    // text and bytes, by the structure's size for the fixed-size types.
    size_t size = 0;
    switch (b.c_type) {
      case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT: size = sizeof(SQLSMALLINT); break;
      case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: size = sizeof(SQLINTEGER); break;
      case SQL_C_SBIGINT: case SQL_C_UBIGINT: size = sizeof(SQLBIGINT); break;
      case SQL_C_DOUBLE: size = sizeof(double); break;
      case SQL_C_TYPE_DATE: case SQL_C_DATE: size = sizeof(SQL_DATE_STRUCT); break;
      case SQL_C_TYPE_TIME: case SQL_C_TIME: size = sizeof(SQL_TIME_STRUCT); break;
      case SQL_C_TYPE_TIMESTAMP: case SQL_C_TIMESTAMP: size = sizeof(SQL_TIMESTAMP_STRUCT); break;
      case SQL_C_GUID: size = sizeof(SQLGUID); break;
      default: size = static_cast<size_t>(b.length); break;
    }
    // For element 2, an SQL_C_LONG value goes 8 bytes behind the bound address, and text bound
    // with a buffer length of 11 goes 22 bytes behind it. The indicators form an array of their
    // own and move by two SQLLENs.
    b.value = static_cast<char*>(b.value) + element * size;
    if (b.indicator) b.indicator += element;
  }
  if (!value) {
    // For NULL the value buffer is left untouched, so the caller can tell by the indicator alone.
    if (b.indicator) *b.indicator = SQL_NULL_DATA;
    return;
  }
  const std::string& v = *value;
  SQLLEN written = 0;
  switch (b.c_type) {
    case SQL_C_SHORT: case SQL_C_SSHORT: {
      SQLSMALLINT n = static_cast<SQLSMALLINT>(std::stol(v));
      // Copied by memcpy and not through a typed pointer, because the caller's buffer need not be
      // aligned for the type once offsets are added.
      std::memcpy(b.value, &n, sizeof n);
      written = sizeof n;
      break;
    }
    case SQL_C_LONG: case SQL_C_SLONG: {
      SQLINTEGER n = static_cast<SQLINTEGER>(std::stol(v));
      std::memcpy(b.value, &n, sizeof n);
      written = sizeof n;
      break;
    }
    case SQL_C_SBIGINT: {
      SQLBIGINT n = std::stoll(v);
      std::memcpy(b.value, &n, sizeof n);
      written = sizeof n;
      break;
    }
    // The unsigned types as a driver converts them: the value's bits, as
    // wide as the type.
    case SQL_C_USHORT: {
      SQLUSMALLINT n = static_cast<SQLUSMALLINT>(std::stoul(v));
      std::memcpy(b.value, &n, sizeof n);
      written = sizeof n;
      break;
    }
    case SQL_C_ULONG: {
      SQLUINTEGER n = static_cast<SQLUINTEGER>(std::stoul(v));
      std::memcpy(b.value, &n, sizeof n);
      written = sizeof n;
      break;
    }
    case SQL_C_UBIGINT: {
      SQLUBIGINT n = std::stoull(v);
      std::memcpy(b.value, &n, sizeof n);
      written = sizeof n;
      break;
    }
    case SQL_C_TYPE_TIME: case SQL_C_TIME: {
      SQL_TIME_STRUCT t{};
      int h = 0, mi = 0, sec = 0;
      std::sscanf(v.c_str(), "%d:%d:%d", &h, &mi, &sec);
      t.hour = static_cast<SQLUSMALLINT>(h), t.minute = static_cast<SQLUSMALLINT>(mi), t.second = static_cast<SQLUSMALLINT>(sec);
      std::memcpy(b.value, &t, sizeof t);
      written = sizeof t;
      break;
    }
    case SQL_C_DOUBLE: {
      double n = std::strtod(v.c_str(), nullptr);
      std::memcpy(b.value, &n, sizeof n);
      written = sizeof n;
      break;
    }
    case SQL_C_TYPE_DATE: case SQL_C_DATE: {
      SQL_DATE_STRUCT d{};
      int y = 0, m = 0, day = 0;
      std::sscanf(v.c_str(), "%d-%d-%d", &y, &m, &day);
      d.year = static_cast<SQLSMALLINT>(y), d.month = static_cast<SQLUSMALLINT>(m), d.day = static_cast<SQLUSMALLINT>(day);
      std::memcpy(b.value, &d, sizeof d);
      written = sizeof d;
      break;
    }
    case SQL_C_TYPE_TIMESTAMP: case SQL_C_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT t{};
      int y = 0, m = 0, day = 0, h = 0, mi = 0, sec = 0;
      unsigned long fraction = 0;
      // A value without a time of day leaves the time at zero. The digits behind the point are
      // read as a whole number, and ODBC counts the fraction in billionths of a second, so a
      // script writes all nine digits: ".120000000" is 120 milliseconds.
      std::sscanf(v.c_str(), "%d-%d-%d %d:%d:%d.%lu", &y, &m, &day, &h, &mi, &sec, &fraction);
      t.year = static_cast<SQLSMALLINT>(y), t.month = static_cast<SQLUSMALLINT>(m), t.day = static_cast<SQLUSMALLINT>(day);
      t.hour = static_cast<SQLUSMALLINT>(h), t.minute = static_cast<SQLUSMALLINT>(mi), t.second = static_cast<SQLUSMALLINT>(sec);
      t.fraction = static_cast<SQLUINTEGER>(fraction);
      std::memcpy(b.value, &t, sizeof t);
      written = sizeof t;
      break;
    }
    case SQL_C_GUID: {
      SQLGUID g{};
      unsigned d4[8];
      std::sscanf(v.c_str(), "%8x-%4hx-%4hx-%2x%2x-%2x%2x%2x%2x%2x%2x", &g.Data1, &g.Data2, &g.Data3, &d4[0], &d4[1],
                  &d4[2], &d4[3], &d4[4], &d4[5], &d4[6], &d4[7]);
      for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<unsigned char>(d4[i]);
      std::memcpy(b.value, &g, sizeof g);
      written = sizeof g;
      break;
    }
    case SQL_C_BINARY: {
      size_t n = std::min(v.size(), static_cast<size_t>(b.length));
      std::memcpy(b.value, v.data(), n);
      // The full size, even if fewer bytes were copied; an indicator above the buffer length tells
      // the caller that the value was cut.
      written = static_cast<SQLLEN>(v.size());
      break;
    }
    default: {  // SQL_C_CHAR and the default type: text, cut to the buffer
      if (b.length > 0) {
        // One byte is kept for the closing zero. With a buffer of 5, "abcdefg" arrives as "abcd"
        // and a zero, and the indicator says 7. With "unterminated" the five bytes are "abcde" and
        // no zero follows.
        size_t room = static_cast<size_t>(b.length - 1);
        if (S().unterminated && v.size() > room) {
          std::memcpy(b.value, v.data(), static_cast<size_t>(b.length));
        } else {
          size_t n = std::min(v.size(), room);
          std::memcpy(b.value, v.data(), n);
          static_cast<char*>(b.value)[n] = '\0';
        }
      }
      written = static_cast<SQLLEN>(v.size());
      break;
    }
  }
  (void)stmt;
  (void)column;
  if (b.indicator) *b.indicator = written;
}

// Delivers the block that starts at |row|, counted from 1, into the bound columns, and leaves
// |position| on the last row delivered. SQLFetch and SQLFetchScroll call this when their scripted
// outcome is success. A cut value does not change the return code; it shows in the indicator.
SQLRETURN FetchTo(Handle* stmt, long row) {
  State& s = S();
  // After SQLGetTypeInfo the type rows are fetched in place of the result set, one row for each
  // call whatever the row array size.
  if (stmt->type_info) {
    if (row < 1 || row > static_cast<long>(s.type_rows.size())) return SQL_NO_DATA;
    stmt->position = row;
    const auto& [data_type, sql_data_type] = s.type_rows[static_cast<size_t>(row - 1)];
    for (auto& [column, b] : stmt->bindings) {
      // Columns 2 and 16 of this result are DATA_TYPE and SQL_DATA_TYPE. The other bound columns
      // get a filler that suits their C type: "T" for text, otherwise 0.
      if (column == 2) WriteValue(stmt, column, std::to_string(data_type), b);
      else if (column == 16) WriteValue(stmt, column, std::to_string(sql_data_type), b);
      else if (b.c_type == SQL_C_CHAR) WriteValue(stmt, column, std::string("T"), b);
      else WriteValue(stmt, column, std::string("0"), b);
    }
    return SQL_SUCCESS;
  }
  if (row < 1 || row > static_cast<long>(s.rows.size())) {
    // Leaves the position behind the last row, so that further calls of SQLFetch find no data
    // again. The caller's row count and statuses are not touched.
    stmt->position = static_cast<long>(s.rows.size()) + 1;
    return SQL_NO_DATA;
  }
  stmt->get_data_offset.clear();
  stmt->block_start = row;
  // SQLGetData reads the row at |position|, the block's last, until SQLSetPos picks another one.
  stmt->get_data_row = 0;
  SQLRETURN rc = SQL_SUCCESS;
  SQLULEN element = 0;
  // With 10 rows and an array of 4, a fetch from row 9 delivers rows 9 and 10: the count becomes
  // 2, the last two statuses become SQL_ROW_NOROW, and the next fetch asks for row 11 and gets no
  // data.
  for (; element < stmt->row_array_size && row + static_cast<long>(element) <= static_cast<long>(s.rows.size());
       ++element) {
    const long number = row + static_cast<long>(element);
    stmt->position = number;
    SQLUSMALLINT status = SQL_ROW_SUCCESS;
    // A row scripted as an error writes nothing into the bound buffers, but keeps its place in the
    // block and counts as fetched. The rows after it are still delivered, and the call as a whole
    // returns SQL_SUCCESS_WITH_INFO.
    if (auto error = s.row_errors.find(number); error != s.row_errors.end()) {
      status = SQL_ROW_ERROR;
      stmt->diags.push_back(error->second);
      rc = SQL_SUCCESS_WITH_INFO;
    } else {
      const auto& values = s.rows[static_cast<size_t>(number - 1)];
      SQLLEN offset = 0;
      // Read through the caller's pointer at each fetch, so the caller can aim the same bindings
      // at another buffer by changing the number, without binding again.
      if (stmt->bind_offset && s.bind_offsets == "honour") offset = *stmt->bind_offset;
      if (stmt->bind_offset && s.bind_offsets == "stale") {
        // The first offset seen stays with the statement, and later changes to the caller's number
        // have no effect.
        if (!stmt->kept_offset) stmt->kept_offset = *stmt->bind_offset;
        offset = *stmt->kept_offset;
      }
      // A copy of the binding, not a reference: the offset is added to it below, and adding it to
      // the stored binding would move the addresses further with each row.
      for (auto [column, b] : stmt->bindings) {
        b.value = static_cast<char*>(b.value) + offset;
        // The bind offset counts bytes, for the indicator as well as for the value, so the pointer
        // is moved as a char pointer. This differs from the step to a block element, which moves
        // the indicator by whole SQLLENs.
        if (b.indicator) b.indicator = reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(b.indicator) + offset);
        // Columns bound beyond the values of the row are skipped, and their buffers keep what they
        // held.
        if (column >= 1 && column <= static_cast<int>(values.size())) {
          WriteValue(stmt, column, values[static_cast<size_t>(column - 1)], b, element);
        }
      }
    }
    if (stmt->row_status) stmt->row_status[element] = status;
  }
  if (stmt->rows_fetched && !s.no_rows_fetched) *stmt->rows_fetched = element;
  // Marks the places behind the last row, so that the caller does not take contents left from an
  // earlier block for rows of this one.
  for (SQLULEN rest = element; stmt->row_status && rest < stmt->row_array_size; ++rest) {
    stmt->row_status[rest] = SQL_ROW_NOROW;
  }
  return rc;
}

}  // namespace

extern "C" {

// Returns to an empty script and an empty log. The handles go with the old state, so no handle
// obtained earlier may be used after this.
void fake_odbc_reset(void) {
  State& s = S();
  s = State();
  // Keeps the next call from loading the script of the environment into the fresh state. After a
  // reset, only fake_odbc_script adds to the script.
  s.loaded_from_environment = true;
}

// Returns what ParseScript does: 0, or the number of the first line that was not understood.
int fake_odbc_script(const char* text) { return ParseScript(text); }

// The pointer leads into the log itself, so it holds until the next recorded call or a reset. Copy
// the text to keep it longer.
const char* fake_odbc_log(void) { return S().log.c_str(); }

// The handle is made before the outcome is known, so a scripted failure uses up a name: if the
// first statement fails, the next one is stmt2. Diagnostics of a failure go to |input|, the parent
// handle, as the new one may never reach the caller.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  Handle* handle = NewHandle(type);
  SQLRETURN rc = Outcome("SQLAllocHandle", input);
  Log("SQLAllocHandle(" + std::to_string(type) + "," + Name(input) + ")" +
      (SQL_SUCCEEDED(rc) ? " -> " + handle->name : std::string()));
  *output = SQL_SUCCEEDED(rc) || S().failed_allocation_gives_handle ? handle : SQL_NULL_HANDLE;
  return rc;
}

// Records the call and answers it. The Handle object stays in the state until a reset, so its name
// can still be logged after it was freed.
SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  Log("SQLFreeHandle(" + std::to_string(type) + "," + Name(handle) + ")");
  return Outcome("SQLFreeHandle", handle);
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  // The attribute value is logged as a number, since integer attributes are passed inside the
  // pointer itself.
  Log("SQLSetEnvAttr(" + Name(env) + "," + std::to_string(attribute) + "," +
      std::to_string(reinterpret_cast<intptr_t>(value)) + "," + std::to_string(length) + ")");
  return Outcome("SQLSetEnvAttr", env);
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  Log("SQLSetConnectAttr(" + Name(dbc) + "," + std::to_string(attribute) + "," +
      std::to_string(reinterpret_cast<intptr_t>(value)) + "," + std::to_string(length) + ")");
  return Outcome("SQLSetConnectAttr", dbc);
}

// The server, user and password are logged in plain text, so a test can compare what was passed.
SQLRETURN SQL_API SQLConnect(SQLHDBC dbc, SQLCHAR* server, SQLSMALLINT server_length, SQLCHAR* user,
                             SQLSMALLINT user_length, SQLCHAR* password, SQLSMALLINT password_length) {
  Log("SQLConnect(" + Name(dbc) + ",\"" + Str(server, server_length) + "\",\"" + Str(user, user_length) +
      "\",\"" + Str(password, password_length) + "\")");
  // A connection handle comes from SQLAllocHandle, whose Outcome has already loaded a script from
  // the environment, so the flag can be read here ahead of this call's own Outcome.
  if (S().start_thread) {
    // As many drivers do: a thread of their own, for the connection's life.
    std::thread([] {
      // pause returns when a signal handler has run, hence the loop. The thread is detached
      // because nothing ever joins it, and destroying a joinable std::thread would end the
      // process.
      for (;;) ::pause();
    }).detach();
  }
  return Outcome("SQLConnect", dbc);
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC dbc, SQLHWND window, SQLCHAR* in, SQLSMALLINT in_length, SQLCHAR* out,
                                   SQLSMALLINT out_max, SQLSMALLINT* out_length, SQLUSMALLINT completion) {
  Log("SQLDriverConnect(" + Name(dbc) + "," + (window ? "window" : "null") + ",\"" + Str(in, in_length) +
      "\"," + std::to_string(out_max) + "," + std::to_string(completion) + ")");
  // The completed connection string is empty on success and on failure alike, so the caller never
  // reads an unset buffer.
  if (out && out_max > 0) out[0] = 0;
  if (out_length) *out_length = 0;
  const SQLRETURN rc = Outcome("SQLDriverConnect", dbc);
  if (!S().drivers.empty() && SQL_SUCCEEDED(rc)) {
    // Only the drivers the script installed are found, as unixODBC finds
    // them in odbcinst.ini.
    const std::string text = Str(in, in_length);
    bool found = false;
    // The connection string has to begin with the driver, written exactly so: with "driver Foo" in
    // the script, "DRIVER={Foo};SERVER=x" is found, while "SERVER=x;DRIVER={Foo}" or a lower-case
    // keyword is not.
    for (const std::string& driver : S().drivers) found = found || text.rfind("DRIVER={" + driver + "}", 0) == 0;
    if (!found) {
      // Set after Outcome, which has cleared or replaced the connection's records.
      H(dbc)->diags = {{"IM002", "[unixODBC][Driver Manager]Data source name not found and no default driver specified"}};
      return SQL_ERROR;
    }
  }
  return rc;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) {
  Log("SQLDisconnect(" + Name(dbc) + ")");
  return Outcome("SQLDisconnect", dbc);
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT info, SQLPOINTER value, SQLSMALLINT length,
                             SQLSMALLINT* out_length) {
  Log("SQLGetInfo(" + Name(dbc) + "," + std::to_string(info) + ")");
  SQLRETURN rc = Outcome("SQLGetInfo", dbc);
  State& s = S();
  // Text is looked up before numbers, so if the script gives both for one type, the text is
  // answered. A rule's return code is kept, and the value is written all the same.
  if (auto text = s.info_text.find(info); text != s.info_text.end()) {
    std::snprintf(static_cast<char*>(value), static_cast<size_t>(length), "%s", text->second.c_str());
    // The length of the whole text, even if the buffer held less of it.
    if (out_length) *out_length = static_cast<SQLSMALLINT>(text->second.size());
  } else if (auto number = s.info_number.find(info); number != s.info_number.end()) {
    // SQL_FILE_USAGE is a two-byte value. Writing four bytes would run over the end of the
    // caller's variable.
    if (info == SQL_FILE_USAGE) {
      SQLUSMALLINT n = static_cast<SQLUSMALLINT>(number->second);
      std::memcpy(value, &n, sizeof n);
    } else {
      SQLUINTEGER n = static_cast<SQLUINTEGER>(number->second);
      std::memcpy(value, &n, sizeof n);
    }
  } else if (rc == SQL_SUCCESS) {
    // An information type that the script does not mention is an error, with no diagnostic record
    // to explain it, unless a rule has already set another outcome.
    rc = SQL_ERROR;
  }
  return rc;
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                  SQLPOINTER info, SQLSMALLINT, SQLSMALLINT*) {
  Log("SQLGetDiagField(" + std::to_string(type) + "," + Name(handle) + "," + std::to_string(record) + "," +
      std::to_string(field) + ")");
  // Outcome gets no handle here, because it would clear the very records that are about to be
  // counted.
  SQLRETURN rc = Outcome("SQLGetDiagField", nullptr);
  if (rc != SQL_SUCCESS || handle == nullptr) return rc == SQL_SUCCESS ? SQL_INVALID_HANDLE : rc;
  SQLINTEGER count = static_cast<SQLINTEGER>(H(handle)->diags.size());
  State& s = S();
  // "diagcount any N" makes the count differ from the number of records SQLGetDiagRec really has,
  // in order to try callers that rely on it.
  if (auto forced = s.diag_count.find("any"); forced != s.diag_count.end()) count = forced->second;
  std::memcpy(info, &count, sizeof count);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                                SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT text_max, SQLSMALLINT* text_length) {
  // This function does not go through Outcome: reading must leave the records in place, so a
  // caller can go from record 1 upwards until SQL_NO_DATA.
  Log("SQLGetDiagRec(" + std::to_string(type) + "," + Name(handle) + "," + std::to_string(record) + "," +
      std::to_string(text_max) + ")");
  if (handle == nullptr || record < 1 || record > static_cast<SQLSMALLINT>(H(handle)->diags.size())) return SQL_NO_DATA;
  const Diag& diag = H(handle)->diags[static_cast<size_t>(record - 1)];
  // Five characters of SQLSTATE and the closing zero.
  std::snprintf(reinterpret_cast<char*>(state), 6, "%s", diag.state.c_str());
  std::snprintf(reinterpret_cast<char*>(text), static_cast<size_t>(text_max), "%s", diag.text.c_str());
  if (native) *native = 42;
  if (text_length) *text_length = static_cast<SQLSMALLINT>(diag.text.size());
  // A message of 10 characters needs a buffer of 11. With 10 it is cut to 9 characters and a zero,
  // the length says 10, and the result is SQL_SUCCESS_WITH_INFO.
  return diag.text.size() >= static_cast<size_t>(text_max) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
  Log("SQLFreeStmt(" + Name(stmt) + "," + std::to_string(option) + ")");
  // Of the options, SQL_UNBIND alone changes the statement here; the others are recorded and
  // answered.
  if (option == SQL_UNBIND && stmt) H(stmt)->bindings.clear();
  return Outcome("SQLFreeStmt", stmt);
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN length,
                             SQLLEN* indicator) {
  Log("SQLBindCol(" + Name(stmt) + "," + std::to_string(column) + "," + std::to_string(c_type) + "," +
      std::to_string(length) + ")");
  // Stored before the outcome is asked for, so the binding is in place even if a rule makes the
  // call fail. Binding a column again replaces its old binding.
  H(stmt)->bindings[column] = Binding{c_type, value, length, indicator};
  return Outcome("SQLBindCol", stmt);
}

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT stmt, SQLSMALLINT type) {
  Log("SQLGetTypeInfo(" + Name(stmt) + "," + std::to_string(type) + ")");
  // From here on FetchTo delivers the type rows, until SQLCloseCursor clears the flag.
  H(stmt)->type_info = true;
  H(stmt)->position = 0;
  return Outcome("SQLGetTypeInfo", stmt);
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt) {
  Log("SQLFetch(" + Name(stmt) + ")");
  SQLRETURN rc = Outcome("SQLFetch", stmt, SQL_SUCCESS);
  // Anything but plain success ends the call before a row is read, so the position does not move
  // and the next fetch delivers the row this one would have.
  if (rc != SQL_SUCCESS) return rc;
  return FetchTo(H(stmt), H(stmt)->position + 1);
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT stmt, SQLSMALLINT orientation, SQLLEN offset) {
  Log("SQLFetchScroll(" + Name(stmt) + "," + std::to_string(orientation) + "," + std::to_string(offset) + ")");
  SQLRETURN rc = Outcome("SQLFetchScroll", stmt, SQL_SUCCESS);
  if (rc != SQL_SUCCESS) return rc;
  // SQL_FETCH_ABSOLUTE goes to the row given; any other orientation is taken as the next row.
  long row = orientation == SQL_FETCH_ABSOLUTE ? static_cast<long>(offset) : H(stmt)->position + 1;
  return FetchTo(H(stmt), row);
}

SQLRETURN SQL_API SQLCancel(SQLHSTMT stmt) {
  Log("SQLCancel(" + Name(stmt) + ")");
  return Outcome("SQLCancel", stmt);
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT stmt) {
  Log("SQLCloseCursor(" + Name(stmt) + ")");
  // The next fetch begins with row 1 again.
  H(stmt)->position = 0;
  H(stmt)->type_info = false;
  return Outcome("SQLCloseCursor", stmt);
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
  // These attributes carry addresses, which change from run to run. They are logged as "ptr" or
  // "null" to keep the log comparable.
  const bool pointer = attribute == SQL_ATTR_ROWS_FETCHED_PTR || attribute == SQL_ATTR_ROW_STATUS_PTR ||
                       attribute == SQL_ATTR_ROW_BIND_OFFSET_PTR;
  Log("SQLSetStmtAttr(" + Name(stmt) + "," + std::to_string(attribute) + "," +
      (pointer ? std::string(value ? "ptr" : "null") : std::to_string(reinterpret_cast<intptr_t>(value))) + "," +
      std::to_string(length) + ")");
  SQLRETURN rc = Outcome("SQLSetStmtAttr", stmt);
  if (!SQL_SUCCEEDED(rc)) return rc;
  Handle* h = H(stmt);
  switch (attribute) {
    case SQL_ATTR_ROW_ARRAY_SIZE: {
      const long answer = S().row_array_answer;
      // A size of 1 is granted even when block fetches are refused or changed, so a caller can go
      // back to single rows.
      if (answer < 0 && reinterpret_cast<SQLULEN>(value) != 1) {
        h->diags = {{"HYC00", "Optional feature not implemented"}};
        return SQL_ERROR;
      }
      // With "rowarray change 4" a request for 100 rows sets 4 and reports 01S02. A caller that
      // goes on counting with 100 would misread its blocks.
      if (answer > 0 && reinterpret_cast<SQLULEN>(value) != 1) {
        h->row_array_size = static_cast<SQLULEN>(answer);
        h->diags = {{"01S02", "Option value changed"}};
        return SQL_SUCCESS_WITH_INFO;
      }
      h->row_array_size = reinterpret_cast<SQLULEN>(value);
      break;
    }
    case SQL_ATTR_ROWS_FETCHED_PTR: h->rows_fetched = static_cast<SQLULEN*>(value); break;
    case SQL_ATTR_ROW_STATUS_PTR: h->row_status = static_cast<SQLUSMALLINT*>(value); break;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
      if (S().bind_offsets == "refuse") {
        h->diags = {{"HYC00", "Optional feature not implemented"}};
        return SQL_ERROR;
      }
      h->bind_offset = static_cast<SQLLEN*>(value);
      break;
    default: break;
  }
  return rc;
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  // Line breaks are shown as \r and \n, so a statement of several lines stays on one line of the
  // log.
  std::string sql = Str(text, length);
  std::string shown;
  for (char c : sql) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  Log("SQLPrepare(" + Name(stmt) + ",\"" + shown + "\")");
  return Outcome("SQLPrepare", stmt);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
  Log("SQLExecDirect(" + Name(stmt) + ",\"" + Str(text, length) + "\")");
  return Outcome("SQLExecDirect", stmt);
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT stmt) {
  Log("SQLExecute(" + Name(stmt) + ")");
  // Written after the line for SQLExecute itself, in the order of the parameter numbers. The
  // values are read now through the bound addresses, as plain bytes whose length the indicator
  // gives, so each indicator must hold a real length here.
  for (const auto& [number, p] : H(stmt)->parameters) {
    Log("parameter " + std::to_string(number) + ": " +
        std::string(static_cast<const char*>(p.value), static_cast<size_t>(*p.indicator)));
  }
  H(stmt)->position = 0;
  H(stmt)->executed = true;
  return Outcome("SQLExecute", stmt);
}

SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT* type, SQLULEN* size,
                                   SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  Log("SQLDescribeParam(" + Name(stmt) + "," + std::to_string(number) + ")");
  State& s = S();
  // A marker without a "param" line is answered as by a driver that lacks the function. This
  // happens before Outcome, so such a call is not counted for the rules.
  if (number < 1 || number > s.params.size()) {
    H(stmt)->diags = {{"IM001", "[FakeDM] Driver does not support this function"}};
    return SQL_ERROR;
  }
  const ParamDescription& p = s.params[number - 1u];
  *type = static_cast<SQLSMALLINT>(p.type);
  *size = p.size;
  *digits = static_cast<SQLSMALLINT>(p.digits);
  if (nullable) *nullable = SQL_NULLABLE_UNKNOWN;
  return Outcome("SQLDescribeParam", stmt);
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT io_type, SQLSMALLINT c_type,
                                   SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                                   SQLLEN buffer_length, SQLLEN* indicator) {
  Log("SQLBindParameter(" + Name(stmt) + "," + std::to_string(number) + "," + std::to_string(io_type) + "," +
      std::to_string(c_type) + "," + std::to_string(sql_type) + "," + std::to_string(size) + "," +
      std::to_string(digits) + "," + std::to_string(buffer_length) + "," + std::to_string(*indicator) + ")");
  SQLRETURN rc = Outcome("SQLBindParameter", stmt);
  // A refused binding is not stored, so SQLExecute does not read through its addresses.
  if (SQL_SUCCEEDED(rc)) H(stmt)->parameters[number] = {c_type, value, indicator};
  return rc;
}

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) {
  Log("SQLNumResultCols(" + Name(stmt) + ")");
  SQLRETURN rc = Outcome("SQLNumResultCols", stmt);
  *count = S().describe_after_execute && !H(stmt)->executed ? 0 : static_cast<SQLSMALLINT>(S().columns.size());
  // A queued answer takes the place of the normal one and is used up, whatever the return code of
  // this call is.
  if (!S().forced_result_cols.empty()) {
    *count = static_cast<SQLSMALLINT>(S().forced_result_cols.front());
    S().forced_result_cols.pop_front();
  }
  return rc;
}

// The next of the further results, whose column count SQLNumResultCols then
// answers; none left: no data.
SQLRETURN SQL_API SQLMoreResults(SQLHSTMT stmt) {
  Log("SQLMoreResults(" + Name(stmt) + ")");
  State& s = S();
  const bool another = !s.further_results.empty();
  // A rule can override this. If it answers anything but SQL_SUCCESS, the further result stays
  // queued for the next call.
  const SQLRETURN rc = Outcome("SQLMoreResults", stmt, another ? SQL_SUCCESS : SQL_NO_DATA);
  if (another && rc == SQL_SUCCESS) {
    // Put in front of the queue so that the very next SQLNumResultCols describes this result,
    // ahead of answers the script queued for later.
    s.forced_result_cols.push_front(s.further_results.front());
    s.further_results.pop_front();
  }
  return rc;
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                  SQLSMALLINT text_length, SQLSMALLINT* length, SQLLEN* number) {
  Log("SQLColAttribute(" + Name(stmt) + "," + std::to_string(column) + "," + std::to_string(field) + ")");
  State& s = S();
  // An unknown column returns here without passing Outcome, so the call is not counted; the same
  // holds for a forced answer below.
  if (column < 1 || column > s.columns.size()) return SQL_ERROR;
  const Column& c = s.columns[column - 1];
  if (auto forced = s.colattr.find({column, field}); forced != s.colattr.end()) {
    // The name fields are answered as text through the buffer, the others as a number through
    // |number|.
    if (field == SQL_DESC_NAME || field == SQL_COLUMN_NAME || field == SQL_DESC_TYPE_NAME) {
      std::snprintf(static_cast<char*>(text), static_cast<size_t>(text_length), "%s", forced->second.c_str());
    } else if (number) {
      *number = std::stol(forced->second);
    }
    return SQL_SUCCESS;
  }
  switch (field) {
    case SQL_DESC_NAME: case SQL_COLUMN_NAME:
      std::snprintf(static_cast<char*>(text), static_cast<size_t>(text_length), "%s", c.name.c_str());
      if (length) *length = static_cast<SQLSMALLINT>(c.name.size());
      break;
    case SQL_DESC_TYPE: case SQL_COLUMN_TYPE:
      if (number) *number = c.type;
      break;
    case SQL_DESC_TYPE_NAME:
      if (text && text_length > 0) static_cast<char*>(text)[0] = '\0';
      if (length) *length = 0;
      break;
    case SQL_DESC_UNSIGNED:
      if (number) *number = SQL_FALSE;
      break;
    default:
      // Fields without a case of their own, such as lengths and display sizes, are answered with
      // the column's size.
      if (number) *number = c.size;
      break;
  }
  return Outcome("SQLColAttribute", stmt);
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT name_max,
                                 SQLSMALLINT* name_length, SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits,
                                 SQLSMALLINT* nullable) {
  Log("SQLDescribeCol(" + Name(stmt) + "," + std::to_string(column) + ")");
  State& s = S();
  // Column numbers start at 1, so column 0 is refused along with those past the last one. The call
  // then leaves no trace in the rule counts.
  if (column < 1 || column > s.columns.size()) return SQL_ERROR;
  const Column& c = s.columns[column - 1];
  if (name) std::snprintf(reinterpret_cast<char*>(name), static_cast<size_t>(name_max), "%s", c.name.c_str());
  if (name_length) *name_length = static_cast<SQLSMALLINT>(c.name.size());
  if (type) *type = static_cast<SQLSMALLINT>(c.type);
  if (size) *size = static_cast<SQLULEN>(c.size);
  if (digits) *digits = 0;
  if (nullable) *nullable = SQL_NULLABLE;
  return Outcome("SQLDescribeCol", stmt);
}

SQLRETURN SQL_API SQLSetPos(SQLHSTMT stmt, SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT lock) {
  Log("SQLSetPos(" + Name(stmt) + "," + std::to_string(row) + "," + std::to_string(operation) + "," +
      std::to_string(lock) + ")");
  SQLRETURN rc = Outcome("SQLSetPos", stmt);
  // Within a block, positions on its row |row|, for SQLGetData.
  Handle* h = H(stmt);
  if (SQL_SUCCEEDED(rc) && h->row_array_size > 1 && row >= 1) {
    // If the block starts at row 11, row 3 of it is row 13 of the result. Clearing the offsets
    // lets SQLGetData read that row's values from their beginning.
    h->get_data_row = h->block_start + static_cast<long>(row) - 1;
    h->get_data_offset.clear();
  }
  return rc;
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER value, SQLLEN length,
                             SQLLEN* indicator) {
  Log("SQLGetData(" + Name(stmt) + "," + std::to_string(column) + "," + std::to_string(c_type) + "," +
      std::to_string(length) + ")");
  SQLRETURN rc = Outcome("SQLGetData", stmt);
  if (rc != SQL_SUCCESS) return rc;
  Handle* h = H(stmt);
  State& s = S();
  // The row chosen by SQLSetPos, or else the row fetched last. Both lookups use at(), so a call
  // before the first fetch or for a column the row lacks throws instead of reading beyond the
  // data.
  const auto& row = s.rows.at(static_cast<size_t>((h->get_data_row ? h->get_data_row : h->position) - 1));
  const auto& cell = row.at(column - 1u);
  if (!cell) {
    *indicator = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  // Handed out piece by piece. With "abcdefgh" and a text buffer of 5, the first call gives
  // "abcd", the indicator 8 and SQL_SUCCESS_WITH_INFO; the second gives "efgh", the indicator 4
  // and SQL_SUCCESS; the third gives SQL_NO_DATA.
  size_t& offset = h->get_data_offset[column];
  // The test for an offset above 0 lets an empty string through: it is delivered as a value of
  // length 0 and not as the end of the data.
  if (offset > 0 && offset >= cell->size()) return SQL_NO_DATA;
  size_t remaining = cell->size() - offset;
  // Text gives up one byte for the closing zero; other types use the whole buffer and receive the
  // script's bytes without conversion.
  size_t room = c_type == SQL_C_CHAR ? static_cast<size_t>(length - 1) : static_cast<size_t>(length);
  size_t n = std::min(remaining, room);
  std::memcpy(value, cell->data() + offset, n);
  if (c_type == SQL_C_CHAR) static_cast<char*>(value)[n] = '\0';
  *indicator = static_cast<SQLLEN>(remaining);
  offset += n;
  return n < remaining ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT stmt, SQLCHAR* name, SQLSMALLINT length) {
  Log("SQLSetCursorName(" + Name(stmt) + ",\"" + Str(name, length) + "\")");
  return Outcome("SQLSetCursorName", stmt);
}

}  // extern "C"
