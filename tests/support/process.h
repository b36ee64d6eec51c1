// Runs a program as a calling program does: arguments, extra environment, a
// working directory, optionally as an unprivileged user; collects the exit
// status and what it printed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out, err;
};

struct RunOptions {
  std::map<std::string, std::string> environment;  // added to the test's own
  std::string directory;                           // empty: the current one
  bool as_nobody = false;                          // drop root rights first
  std::string input;                               // standard input
  int timeout_seconds = 60;
};

RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
              const RunOptions& options = {});

bool RunningAsRoot();

}  // namespace testing_support
