// Time and processes as the tests meet them, in one place: the clock, waits
// for what a test can observe rather than for a while, and programs run as a
// calling program runs them, with signals delivered at set moments or once
// something is observed. A test that reads the clock or sleeps on its own
// measures the machine's load; through here it waits only as long as the
// program under test takes.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

using Clock = std::chrono::steady_clock;

// Looks whether |holds| until it does, soon at first and then every 10 ms,
// for at most |limit|: true once it held, false when the time ran out.
bool WaitUntil(const std::function<bool()>& holds, Clock::duration limit);

struct RunResult {
  int status = -1;  // exit status; 128 + signal number when killed
  std::string out, err;
  double seconds = 0;              // from the start until it ended and its output closed
  std::vector<double> deliveries;  // when each signal was sent, in seconds from the start
};

struct RunOptions {
  std::map<std::string, std::string> environment;  // added to the test's own
  std::string directory;                           // empty: the current one
  bool as_nobody = false;                          // drop root rights first
  std::string input;                               // standard input
  int timeout_seconds = 60;
  // Signals sent to the program, or to its process group (the program leads
  // a group of its own), as a shell or timeout deliver them: each this long
  // after the one before it (the first: after the start), unless the program
  // has ended by then. One with |once| is sent only when that also holds
  // (looked at every few milliseconds): when the program has come to the
  // moment the test is about, however long the machine took to get there.
  struct Delivery {
    std::chrono::microseconds after;
    int signal;
    bool to_group = false;
    std::function<bool()> once;
  };
  std::vector<Delivery> deliveries;
  // The program may run on one processor only: the first the test may use.
  bool one_processor = false;
};

RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
              const RunOptions& options = {});

class ReachableCopy;

// A program that runs beside the test, its standard input open until it is
// finished: another session that holds a lock until the test lets it go.
class Started {
 public:
  // Started as Run starts it; |options|' input is written, and input stays open.
  Started(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options = {});
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  // Kills it where it still runs.
  ~Started();

  // Waits until its standard output holds |text|, for at most |limit|.
  bool AwaitOutput(const std::string& text, Clock::duration limit);
  // Closes its standard input and waits for its end (killing it after
  // |options|' timeout); its exit status.
  int Finish();

 private:
  // Reads what it wrote, waiting at most |wait_ms| for it; false once both pipes have closed.
  bool ReadSome(int wait_ms);

  int pid_ = -1;
  int input_ = -1;
  int timeout_seconds_;
  int out_ = -1, err_ = -1;
  RunResult result_;
  std::unique_ptr<ReachableCopy> copy_;
};

bool RunningAsRoot();

// The processors this process may run on.
int ProcessorsAvailable();

// The processes running |program| on |setup| that another of them started:
// a job's helper, which writes the file.
std::vector<int> WritersOf(const std::string& program, const std::string& setup);
// The processes that |process| has started and not yet waited for, as the
// kernel lists them: a look far cheaper than a walk of every process, for a
// child that lives a moment. Nothing where the kernel keeps no such list.
std::optional<std::vector<int>> ChildrenOf(int process);
// Every process running |program| on |setup|, whoever started it: once the
// job has ended, what it left behind.
std::vector<int> ProcessesOn(const std::string& program, const std::string& setup);
// The threads of the job running |program| on |setup| that this process
// started, -1 while there is none.
int JobThreads(const std::string& program, const std::string& setup);
// Where in the kernel |process| waits ("poll_schedule_timeout",
// "hrtimer_nanosleep"...), or where the kernel does not name the place, the
// system call it waits in ("poll", "clock_nanosleep"...); empty while it
// runs or once it has gone.
std::string WaitingIn(int process);
// False on a kernel that names neither where a process waits nor the call:
// a test that looks for the place then waits a while instead.
bool KernelNamesWaits();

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
