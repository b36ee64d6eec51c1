// The login prompt on the controlling terminal: the database name, a user name
// line that shows the current name (Enter keeps it) and a password line that
// echoes nothing. Nothing is written to standard output.
#pragma once

#include <string>

namespace odbc2vok::platform {

// Gives true with both lines entered (at most 31 characters each); false on end
// of input, Ctrl-C, Escape, or when there is no controlling terminal.
bool TerminalLogin(const std::string& database, std::string& user_name, std::string& password);

}  // namespace odbc2vok::platform
