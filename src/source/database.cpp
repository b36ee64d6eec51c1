#include "source/database.h"

#include <algorithm>
#include <cstdint>

#include "common/convert.h"
#include "common/text.h"
#include "source/driver_text.h"
#include "source/errors.h"
#include "source/odbc_api.h"
#include "source/odbc_check.h"
#include "source/query.h"
#include "source/session.h"

namespace odbc2vok::source {

namespace {

constexpr SQLSMALLINT kCompletedStringBuffer = 1024;

// The names of Params lines that are settings of the layer, not attributes of
// the connection string; a line is recognised by its first characters, exactly.
constexpr const char* kLayerParams[] = {"LOGIN TIMEOUT", "ACCESS MODE", "CURSOR MODE", "AUTOCOMMIT"};

// True when |line| is a NAME=VALUE line of that name.
bool IsParam(const std::string& line, const std::string& name) {
  size_t eq = line.find('=');
  return eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), name);
}

SQLCHAR* Text(const std::string& text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// An attribute value as the connection string carries it: in braces, every
// "}" doubled, when it holds ";", "{" or "}" or begins or ends with a blank;
// otherwise unchanged.
std::string ConnectionStringValue(const std::string& value) {
  bool needs_braces = value.find_first_of(";{}") != std::string::npos ||
                      (!value.empty() && (value.front() == ' ' || value.back() == ' '));
  if (!needs_braces) return value;
  std::string quoted = "{";
  for (char c : value) {
    quoted += c;
    if (c == '}') quoted += '}';
  }
  return quoted + "}";
}

}  // namespace

Database::Database(Session* session)
    : session_(session != nullptr ? session : &own_session_) {}

Database::~Database() { CloseQuietly(*this, &Database::Close); }

void Database::CheckClosed() const {
  if (Connected()) throw DatabaseError("Cannot perform this operation on an open database");
}

void Database::SetDataSourceName(const std::string& name) {
  CheckClosed();
  data_source_name_ = name;
  if (!name.empty()) driver_names_.clear();
}

void Database::SetDriverNames(const std::vector<std::string>& names) {
  CheckClosed();
  driver_names_ = names;
  if (!names.empty()) data_source_name_.clear();
}

void Database::SetCredentials(const Credentials& credentials) {
  CheckClosed();
  credentials_ = credentials;
}

void Database::AddParam(const std::string& line) {
  CheckClosed();
  params_.push_back(line);
}

std::string Database::ParamValue(const std::string& name) const {
  auto line = std::find_if(params_.begin(), params_.end(),
                           [&](const std::string& l) { return IsParam(l, name); });
  return line == params_.end() ? std::string() : line->substr(line->find('=') + 1);
}

void Database::SetParamValue(const std::string& name, const std::string& value) {
  CheckClosed();
  auto line = std::find_if(params_.begin(), params_.end(),
                           [&](const std::string& l) { return IsParam(l, name); });
  if (value.empty()) {
    if (line != params_.end()) params_.erase(line);
  } else if (line != params_.end()) {
    *line = name + "=" + value;
  } else {
    params_.push_back(name + "=" + value);
  }
}

std::string Database::ToDriver(const std::string& text) const {
  return driver_text_ != nullptr ? driver_text_->ToDriver(text) : text;
}

std::string Database::FromDriver(const std::string& text, size_t max_bytes) const {
  if (driver_text_ == nullptr) return text.substr(0, max_bytes);
  std::string converted(std::min(text.size() * 4, max_bytes), '\0');
  converted.resize(driver_text_->FromDriverInto(text, converted.data(), converted.size()));
  return converted;
}

void Database::Open() {
  if (Connected()) return;
  if (driver_names_.empty() && data_source_name_.empty()) return;

  session_->Activate();

  if (login_prompt_ != nullptr) {
    Credentials entered{credentials_.user, std::string()};
    if (!login_prompt_(data_source_name_, entered.user, entered.password)) {
      throw DatabaseError("Cannot connect to database '" + data_source_name_ + "'");
    }
    credentials_ = entered;
  }
  Connect(credentials_);
}

namespace {

// The connection string of a driver connection to |driver|, from the
// connection's settings |params| and the given credentials.
std::string ConnectionString(const std::string& driver, const Credentials& credentials,
                             const std::vector<std::string>& params) {
  std::string text = "DRIVER={" + driver + "}";
  if (!credentials.user.empty()) text += ";UID=" + ConnectionStringValue(credentials.user);
  if (!credentials.password.empty()) text += ";PWD=" + ConnectionStringValue(credentials.password);
  for (const std::string& line : params) {
    bool layer_setting = std::any_of(std::begin(kLayerParams), std::end(kLayerParams),
                                     [&](const char* name) { return line.rfind(name, 0) == 0; });
    if (layer_setting) continue;
    size_t eq = line.find('=');
    text += ";";
    text += eq == std::string::npos
                ? line
                : line.substr(0, eq + 1) + ConnectionStringValue(line.substr(eq + 1));
  }
  return text;
}

// SQLDriverConnect on |connection| with each of |database|'s driver names in
// turn; |name| is the last one tried.
SQLRETURN ConnectToDriver(const Database& database, SQLHDBC connection, const std::vector<std::string>& names,
                          const Credentials& credentials, const std::vector<std::string>& params,
                          std::string& name) {
  SQLRETURN result = SQL_ERROR;
  for (size_t i = 0; i < names.size(); ++i) {
    name = names[i];
    std::string text = database.ToDriver(ConnectionString(name, credentials, params));
    SQLCHAR completed[kCompletedStringBuffer];
    SQLSMALLINT completed_length = 0;
    result = api::SQLDriverConnect(connection, nullptr, Text(text), SQL_NTS, completed,
                                   kCompletedStringBuffer, &completed_length, SQL_DRIVER_NOPROMPT);
    if (Succeeded(result) || !DriverMissing(SQL_HANDLE_DBC, connection)) return result;
    // A driver the driver manager cannot find or load: the next name may be
    // the one this machine has.
    if (i + 1 < names.size()) continue;
    // None was: the driver manager's words for the last, and every name tried.
    std::string tried;
    for (const std::string& driver : names) tried += (tried.empty() ? "\"" : ", \"") + driver + "\"";
    try {
      CheckResult(SQL_HANDLE_DBC, connection, result);
    } catch (const OdbcError& failure) {
      throw OdbcError(std::string(failure.what()) + "Drivers tried: " + tried);
    }
  }
  return result;
}

}  // namespace

namespace {

// psqlodbc's own connection attributes: read results through a cursor
// (declare/fetch), and the rows it fetches at a time.
constexpr SQLINTEGER kPsqlodbcUseDeclareFetch = 65539;
constexpr SQLINTEGER kPsqlodbcFetchSize = 65541;
// Rows psqlodbc keeps at a time: with the job's blocks of up to 500 rows,
// memory stays flat, and the round trips are few.
constexpr intptr_t kStreamFetchRows = 1000;

// True for psqlodbc's library on any platform: psqlodbca.so, psqlodbcw.so,
// PSQLODBC30A.DLL, PSQLODBC35W.DLL.
bool IsPsqlodbc(const std::string& file_name) {
  return file_name.size() >= 8 && SameText(std::string_view(file_name).substr(0, 8), "psqlodbc");
}

// A data source without UseDeclareFetch, as most are, makes psqlodbc read
// the whole result into memory at the execute: a large table would not fit.
// The driver takes the setting after the connect as well. The attributes are
// psqlodbc's alone, and no other driver receives them; one that refuses them
// still exports, only with the memory it always took.
void StreamResults(SQLHDBC connection, const DriverInfo& driver) {
  if (!IsPsqlodbc(driver.file_name)) return;
  if (Succeeded(api::SQLSetConnectAttr(connection, kPsqlodbcUseDeclareFetch, reinterpret_cast<SQLPOINTER>(1), 0))) {
    api::SQLSetConnectAttr(connection, kPsqlodbcFetchSize, reinterpret_cast<SQLPOINTER>(kStreamFetchRows), 0);
  }
}

}  // namespace

void Database::Connect(const Credentials& credentials) {
  // The connection is the database's once it is open: until then a failure
  // disconnects and frees it on the way out, as a close would.
  Connection connection = Connection::Allocate(session_->EnvironmentHandle());
  SQLHANDLE dbc = connection.handle();

  struct Attribute {
    SQLINTEGER attribute;
    const char* name;
    int32_t default_value;
  };
  static constexpr Attribute kAttributes[] = {
      {SQL_ATTR_LOGIN_TIMEOUT, "LOGIN TIMEOUT", 30},
      {SQL_ATTR_ACCESS_MODE, "ACCESS MODE", SQL_MODE_READ_WRITE},
      {SQL_ATTR_ODBC_CURSORS, "CURSOR MODE", 2 /* SQL_CUR_USE_DRIVER */},
      {SQL_ATTR_AUTOCOMMIT, "AUTOCOMMIT", SQL_AUTOCOMMIT_ON},
  };
  for (const Attribute& attribute : kAttributes) {
    int32_t value = attribute.default_value;
    std::string text = ParamValue(attribute.name);
    if (!text.empty() && !TryStrToInt(text, value)) throw ConversionError::NotAnInteger(text);
    Require(SQL_HANDLE_DBC, dbc,
            api::SQLSetConnectAttr(dbc, attribute.attribute,
                                   reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(value)), 0),
            "SQLSetConnectAttr");
  }

  // The names and credentials are the caller's, in the job's code page.
  SQLRETURN result;
  std::string name = data_source_name_;
  bool checked = false;
  {
    RunningCall::Scope call(calls_, nullptr);
    if (!driver_names_.empty()) {
      result = ConnectToDriver(*this, dbc, driver_names_, credentials, params_, name);
    } else {
      std::string data_source = ToDriver(data_source_name_);
      std::string user = ToDriver(credentials.user);
      std::string secret = ToDriver(credentials.password);
      result = api::SQLConnect(dbc, Text(data_source), SQL_NTS, Text(user), SQL_NTS, Text(secret), SQL_NTS);
    }
  }
  checked = CheckResult(SQL_HANDLE_DBC, dbc, result);
  if (!checked) {
    // The driver refused without saying why; the open must not pass for a success.
    connection.Abandon();
    throw DatabaseError("Cannot connect to database '" + name +
                         "': the driver reported no reason (return code " +
                         std::to_string(result) + ")");
  }

  driver_.Fill(dbc);
  if (stream_results_) StreamResults(dbc, driver_);
  connection_ = std::move(connection);
}

void Database::Close() {
  if (!Connected()) return;
  while (!open_queries_.empty()) open_queries_.back()->Close();
  connection_.Close();
}

void Database::RegisterQuery(Query* query) { open_queries_.push_back(query); }

void Database::UnregisterQuery(Query* query) {
  open_queries_.erase(std::remove(open_queries_.begin(), open_queries_.end(), query),
                      open_queries_.end());
}

}  // namespace odbc2vok::source
