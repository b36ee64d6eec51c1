// The terminal a person watches a job on, if any.
#pragma once

#include <string_view>

namespace odbc2vok::platform {

// True when standard error is a terminal (on Windows: a console). A program
// started by another program, with its output in a file or a pipe, or the
// Windows program without a console, has none.
bool ErrorStreamIsTerminal();

// Writes |text| to standard error at once, unbuffered. Safe in a signal
// handler.
void WriteToErrorStream(std::string_view text);

// Bytes that take the cursor of the terminal on standard error to the start of
// its line and blank the line, whatever a process of the job wrote there
// last: fixed bytes, so that they can be prepared ahead of a signal.
std::string_view LineClearing();

}  // namespace odbc2vok::platform
