// The job's connection: a named data source (SQLConnect) or a driver with a
// connection string (SQLDriverConnect). Owns its ODBC connection from open to
// close and the driver description of the last open. A session given to it
// must outlive it; without one it keeps a session of its own. Queries on it
// are closed before it closes.
#pragma once

#include <string>
#include <vector>

#include "source/connection.h"
#include "source/driver_info.h"
#include "source/running_call.h"
#include "source/session.h"

namespace odbc2vok::source {

class DriverText;
class Query;

// Asks the user for a login. Given the database name and the current user
// name; gives true with the entered user name and password, false on Cancel.
using LoginPromptFunction = bool (*)(const std::string& database, std::string& user_name,
                                     std::string& password);

// The login that the connect hands the driver. The password goes to the
// driver and nowhere else: no message, report or log of the job shows it.
struct Credentials {
  std::string user;
  std::string password;
};

class Database {
 public:
  explicit Database(Session* session = nullptr);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  // Closes the connection if it is still open; a failure then has nowhere to go.
  ~Database();

  // A non-empty value empties the other name. Changing a setting of an open
  // connection raises DatabaseError "Cannot perform this operation on an open database".
  void SetDataSourceName(const std::string& name);
  // Drivers tried in turn until the driver manager finds one that it can
  // load; the connection is made with the first it finds.
  void SetDriverNames(const std::vector<std::string>& names);
  // The job's text conversion; without one, text passes unchanged. It must
  // outlive the connection.
  void SetDriverText(DriverText* text) { driver_text_ = text; }
  // Text for the driver, and text from it, through the job's conversion.
  std::string ToDriver(const std::string& text) const;
  // |max_bytes| cuts the result before a character that does not fit whole.
  std::string FromDriver(const std::string& text, size_t max_bytes = std::string::npos) const;

  // The user name and password of the connect, unless the login prompt asks
  // for them; none by default.
  void SetCredentials(const Credentials& credentials);

  // Lines NAME=VALUE: the connection string's attributes, and the settings
  // of the connection (LOGIN TIMEOUT, ACCESS MODE, CURSOR MODE, AUTOCOMMIT),
  // which the string leaves out. Names compare without regard to case.
  void AddParam(const std::string& line);
  // The value of the first line named |name|; empty when there is none.
  std::string ParamValue(const std::string& name) const;
  // Replaces the line named |name| or appends one; an empty value removes it.
  void SetParamValue(const std::string& name, const std::string& value);

  // The prompt that Open asks for the user name and password first, where
  // the job wants one; none (nullptr) by default. The prompt offers the last
  // user name, and what it gives is kept for the next open.
  void SetLoginPrompt(LoginPromptFunction prompt) { login_prompt_ = prompt; }

  // Whether a driver that reads a whole result at the execute by default is
  // told to read it in parts as it is fetched, where it can be (on by
  // default).
  void SetStreamResults(bool stream) { stream_results_ = stream; }

  // The driver call under way on the connection, for a thread that keeps
  // its time limits: the connect, and the calls of its queries.
  RunningCall& Calls() { return calls_; }

  // Opening an open connection, or one without a name, does nothing.
  void Open();
  // Closing a closed connection does nothing.
  void Close();

  // REQUIRES: Connected().
  void* ConnectionHandle() const { return connection_.handle(); }
  const DriverInfo& Driver() const { return driver_; }

  // Queries register while open, so that closing the connection closes them.
  void RegisterQuery(Query* query);
  void UnregisterQuery(Query* query);

 private:
  bool Connected() const { return static_cast<bool>(connection_); }
  void CheckClosed() const;
  void Connect(const Credentials& credentials);

  std::string data_source_name_;
  std::vector<std::string> driver_names_;
  std::vector<std::string> params_;
  Credentials credentials_;
  bool stream_results_ = true;
  RunningCall calls_;
  LoginPromptFunction login_prompt_ = nullptr;
  // Used when no session is given; declared before the connection, which
  // must go first.
  Session own_session_;
  Session* session_;
  DriverText* driver_text_ = nullptr;
  Connection connection_;
  DriverInfo driver_;
  std::vector<Query*> open_queries_;
};

}  // namespace odbc2vok::source
