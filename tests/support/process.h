// Runs a program as a calling program does: arguments, extra environment, a
// working directory, optionally as an unprivileged user; collects the exit
// status and what it printed.
#pragma once

#include <chrono>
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
  // When set: the program is sent |kill_signal| (SIGKILL unless set) this
  // long after its start (unless it has ended by then).
  std::chrono::microseconds kill_after{0};
  int kill_signal = 9;
  // Further signals, each this long after the start: to the program, or to
  // its process group (the program leads a group of its own), as a shell or
  // timeout deliver them.
  struct Delivery {
    std::chrono::microseconds after;
    int signal;
    bool to_group;
  };
  std::vector<Delivery> deliveries;
  // The program may run on one processor only: the first the test may use.
  bool one_processor = false;
};

RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
              const RunOptions& options = {});

bool RunningAsRoot();

// The processors this process may run on.
int ProcessorsAvailable();

// The processes running |program| on |setup| that another of them started:
// a job's helper, which writes the file.
std::vector<int> WritersOf(const std::string& program, const std::string& setup);
// Every process running |program| on |setup|, whoever started it: once the
// job has ended, what it left behind.
std::vector<int> ProcessesOn(const std::string& program, const std::string& setup);
// The threads of the job running |program| on |setup| that this process
// started, -1 while there is none.
int JobThreads(const std::string& program, const std::string& setup);

}  // namespace testing_support

namespace testing_support {

struct TerminalRun {
  int status = -1;
  std::string screen;  // what the program showed on its terminal
  std::string out;     // what it wrote to standard output
};

// Runs a program with a pseudo-terminal as its controlling terminal, types
// each of |answers| once the screen shows the matching prompt, and collects
// the screen. Standard output goes to a pipe, apart from the terminal.
TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment,
                          const std::vector<std::pair<std::string, std::string>>& prompts_and_answers);

}  // namespace testing_support
