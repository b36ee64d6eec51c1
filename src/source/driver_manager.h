// The ODBC driver manager, loaded at the first ODBC call of the process and
// unloaded at its end. This header is what the rest of the program may know of
// it: which library to load, and the release at the end.
#pragma once

#include <string>

namespace odbc2vok::source {

// The library the first ODBC call loads (a path or a soname). REQUIRES: no
// ODBC call has been made yet.
void UseDriverManager(const std::string& library);

// Unloads the library and forgets every resolved entry point.
void UnloadDriverManager();

}  // namespace odbc2vok::source
