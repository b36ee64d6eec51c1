// The login prompt. On Windows the modal dialog of the login form; on POSIX
// the controlling terminal: the database name, a user name line that shows the
// current name (Enter keeps it) and a password line that echoes nothing.
// Nothing is written to standard output.
#pragma once

#include <string>

namespace odbc2vok::platform {

// Gives true with the user name and password entered (at most 31 characters
// each); false on Cancel (Escape, the close box, end of input, Ctrl-C, no
// controlling terminal).
bool ShowLoginPrompt(const std::string& database, std::string& user_name, std::string& password);

}  // namespace odbc2vok::platform
