// The terminal a person watches a job on, if any.
#pragma once

#include <string_view>

namespace odbc2vok::platform {

// True when standard error is a terminal (on Windows: a console). A program
// started by another program, with its output in a file or a pipe, or the
// Windows program without a console, has none.
bool ErrorStreamIsTerminal();

// Writes |text| to standard error at once, unbuffered.
void WriteToErrorStream(std::string_view text);

}  // namespace odbc2vok::platform
