// Where the job's statement comes from: [setup] SQL, on one line, or SQLFile,
// a file whose whole text is the statement, for one too long for a line.
// Either way the text is taken as bytes in the job's code page, like every
// other text of the setup file, and meets the same checks afterwards.
#pragma once

#include <string>

namespace odbc2vok::setup {

// The statement of the setup file at |setup_path|, its blanks and line breaks
// around it removed; empty when neither key gives one. False, with the
// refusal's text, when both keys give one, the file cannot be read, or a
// line of [setup] after the SQL line continues the statement (one that is no
// key, or whose name holds a blank or begins with a clause word such as
// WHERE): the statement would run without it.
bool ReadStatement(const std::string& setup_path, std::string& statement, std::string& refusal);

}  // namespace odbc2vok::setup
