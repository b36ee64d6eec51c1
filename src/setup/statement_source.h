// Where the job's statement comes from: [setup] SQL, on one line, or SQLFile,
// a file whose whole text is the statement, for one too long for a line.
// Either way the text is taken as bytes in the job's code page, like every
// other text of the setup file, and meets the same checks afterwards.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace odbc2vok::setup {

// The statement of the setup file at |setup_path|, its blanks and line breaks
// around it removed; empty when neither key gives one. False, with the
// refusal's text, when both keys give one, the file cannot be read, or a
// line of [setup] after the SQL line continues the statement (one that is no
// key, or whose name holds a blank or begins with a clause word such as
// WHERE): the statement would run without it.
bool ReadStatement(const std::string& setup_path, std::string& statement, std::string& refusal);

// The values of the statement's parameters, from section [params]: each key
// the name of a parameter, its value the parameter's text (an empty value is
// the empty text), in file order. Where a name appears twice, its first key
// counts, as for every key. None without the section.
using ParameterValues = std::vector<std::pair<std::string, std::string>>;
ParameterValues ReadParameterValues(const std::string& setup_path);

}  // namespace odbc2vok::setup
