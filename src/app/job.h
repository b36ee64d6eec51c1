// One run of odbc2vok: the job read from the setup file named on the command
// line, its export, and the report back through the setup file. The job owns
// its session, connection and query until it ends.
#pragma once

#include "setup/command_line.h"
#include "setup/settings.h"

namespace odbc2vok {

// Runs the job and gives its exit status: 0 when the export ran to its end and
// the connection closed without failure, 1 otherwise.
int RunJob(const setup::CommandLine& command_line, const setup::Settings& settings);

}  // namespace odbc2vok
