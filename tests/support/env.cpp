#include "support/env.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <memory>
#include <thread>

#include "support/temp_dir.h"

namespace testing_support {

namespace {

// In a forked child: sets the environment and becomes |program|.
[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment) {
  // These variables are added to the inherited environment or replace entries in it; the rest
  // stays.
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  // execv needs a null pointer after the last argument. The pointers lead into the caller's
  // strings, which stay alive until the program is replaced.
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // Reached only if execv fails. _exit skips the exit handlers and output buffers copied from the
  // test process; 127 is the shell's status for a command that was not found.
  _exit(127);
}

}  // namespace

// The unprivileged user may not be able to reach the build tree (a clone below
// a directory of mode 0700), so it runs a copy of the program, with the
// settings file that lives beside it, from a directory it can enter.
class ReachableCopy {
 public:
  explicit ReachableCopy(const std::string& program) {
    namespace fs = std::filesystem;
    // Mode 0755 lets another user enter the directory and read the files, but not change them.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    fs::path source(program);
    path_ = dir_.File(source.filename().string());
    fs::copy_file(source, path_);
    fs::path settings = source.parent_path() / "odbc2vok.ini";
    if (fs::exists(settings)) fs::copy_file(settings, dir_.File("odbc2vok.ini"));
  }
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

int ProcessorsAvailable() {
  cpu_set_t processors;
  CPU_ZERO(&processors);
  // Counts the processors this process may run on, which can be fewer than the machine has; a
  // failed query counts as one.
  return sched_getaffinity(0, sizeof processors, &processors) == 0 ? CPU_COUNT(&processors) : 1;
}

namespace {

// The whole of a small /proc file; empty when it cannot be read, as when its
// process ends during the read (a stream would throw there).
std::string ReadProcFile(const std::filesystem::path& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  // Reads until the end, since files in /proc generally report a size of zero and give no hint of
  // their length.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fd);
  return text;
}

}  // namespace

namespace {

struct JobProcess {
  pid_t parent = 0;
};

// The processes running |program| on |setup|.
std::map<pid_t, JobProcess> Processes(const std::string& program, const std::string& setup) {
  const std::string command = program + '\0' + setup + '\0';
  std::map<pid_t, JobProcess> jobs;
  // Processes come and go while /proc is read: a process that has gone is
  // passed over, and the walk goes on to the end of the listing.
  const std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir("/proc"), closedir);
  if (!listing) return jobs;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = ReadProcFile("/proc/" + name + "/cmdline");
    const std::string status = ReadProcFile("/proc/" + name + "/stat");
    if (text != command || status.rfind(')') == std::string::npos) continue;
    // After the name in brackets: the state, then the parent.
    std::istringstream fields(status.substr(status.rfind(')') + 1));
    char state;
    JobProcess process;
    fields >> state >> process.parent;
    jobs[std::stoi(name)] = process;
  }
  return jobs;
}

}  // namespace

std::vector<int> WritersOf(const std::string& program, const std::string& setup) {
  const std::map<pid_t, JobProcess> jobs = Processes(program, setup);
  std::vector<int> writers;
  for (const auto& [process, job] : jobs) {
    // A writer is a process whose parent runs the same job. If the test starts 100 and that forks
    // 101, only 101 is returned, because the parent of 100 is the test.
    if (jobs.count(job.parent) != 0) writers.push_back(process);
  }
  return writers;
}

std::optional<std::vector<int>> ChildrenOf(int process) {
  const std::string pid = std::to_string(process);
  const int fd = open(("/proc/" + pid + "/task/" + pid + "/children").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  close(fd);
  std::vector<int> children;
  std::istringstream listed(ReadProcFile("/proc/" + pid + "/task/" + pid + "/children"));
  for (int child; listed >> child;) children.push_back(child);
  return children;
}

std::vector<int> ProcessesOn(const std::string& program, const std::string& setup) {
  std::vector<int> processes;
  for (const auto& entry : Processes(program, setup)) processes.push_back(entry.first);
  return processes;
}

int JobThreads(const std::string& program, const std::string& setup) {
  for (const auto& [process, job] : Processes(program, setup)) {
    // Only the job this test process started itself counts, not the processes that job forked.
    if (job.parent != getpid()) continue;
    const std::string status = ReadProcFile("/proc/" + std::to_string(process) + "/status");
    // The leading line break ties the match to the start of a line. With it the label is 9
    // characters long, which is the offset to the number; atoi skips the tab in between.
    const size_t at = status.find("\nThreads:");
    if (at != std::string::npos) return std::atoi(status.c_str() + at + 9);
  }
  return -1;
}

std::string WaitingIn(int process) {
  const std::string where = ReadProcFile("/proc/" + std::to_string(process) + "/wchan");
  // A wchan of 0 names no place, either because the process is not waiting or because the kernel
  // does not tell.
  if (!where.empty() && where != "0") return where;
  // A kernel that does not name the place still names the system call that
  // a process waits in ("running" while it runs).
  const int call = std::atoi(ReadProcFile("/proc/" + std::to_string(process) + "/syscall").c_str());
  const std::pair<long, const char*> names[] = {
#ifdef SYS_poll
      {SYS_poll, "poll"},
#endif
#ifdef SYS_nanosleep
      {SYS_nanosleep, "nanosleep"},
#endif
      {SYS_ppoll, "ppoll"}, {SYS_clock_nanosleep, "clock_nanosleep"}};
  for (const auto& [number, name] : names) {
    if (call == number) return name;
  }
  return std::string();
}

bool KernelNamesWaits() {
  // The test's parent waits for the test to end, in a place or a call.
  static const bool named = [] {
    const std::string parent = "/proc/" + std::to_string(getppid());
    const std::string where = ReadProcFile(parent + "/wchan");
    const std::string call = ReadProcFile(parent + "/syscall");
    // An unreadable file gives an empty string, whose element 0 is the zero character and so no
    // digit. The cast is needed because isdigit is undefined for negative values.
    return (!where.empty() && where != "0") || std::isdigit(static_cast<unsigned char>(call[0])) != 0;
  }();
  return named;
}

bool RunningAsRoot() { return geteuid() == 0; }

bool WaitUntil(const std::function<bool()>& holds, Clock::duration limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  // Most conditions hold within milliseconds; a look costs little.
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    // The condition is looked at before the time, so it gets one look even with a limit of zero,
    // and a last one after the final pause.
    if (holds()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    // The pauses double from 200 microseconds through 400 and 800 up to 6400, then stay at 10
    // milliseconds.
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
  }
}

namespace {

// Seconds from |start| to now.
double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A program started with pipes for its standard streams.
struct Spawned {
  // The parent's ends of the pipes; a pid of -1 means that nothing was started.
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
};

// |copy| keeps the copy an unprivileged user runs while it runs.
Spawned Spawn(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options,
              std::unique_ptr<ReachableCopy>& copy) {
  // Only root can change to another user, so without root the request is ignored and the program
  // runs as the current user.
  const bool drop_rights = options.as_nobody && geteuid() == 0;
  if (drop_rights) copy = std::make_unique<ReachableCopy>(program);
  const std::string& runnable = drop_rights ? copy->path() : program;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The originals go once they are duplicated. If the child kept the write end of its own input,
    // it would never see that input end.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    // The new session also makes the child the leader of its own process group, which signalling
    // the group by the negated pid relies on.
    setsid();  // no controlling terminal, as under a service manager
    if (options.one_processor) {
      cpu_set_t processors;
      CPU_ZERO(&processors);
      // The child reports a failed setup step through its exit status: 124 for the processor, 125
      // for the user, 126 for the directory and 127 for the program.
      if (sched_getaffinity(0, sizeof processors, &processors) != 0) _exit(124);
      int first = 0;
      while (!CPU_ISSET(first, &processors)) ++first;
      CPU_ZERO(&processors);
      // Keeps the lowest processor already allowed, so a mask of 2 and 3 becomes 2. Processor 0
      // could be outside the permitted set.
      CPU_SET(first, &processors);
      if (sched_setaffinity(0, sizeof processors, &processors) != 0) _exit(124);
    }
    // This comes before the rights are dropped, so the directory may be one that the other user
    // could not enter.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
    if (drop_rights) {
      struct passwd* nobody = getpwnam("nobody");
      // The group is changed first, because after setuid the process no longer has the right to do
      // so.
      if (nobody == nullptr || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(125);
    }
    Exec(runnable, arguments, options.environment);
  }
  // The parent must drop the child's ends: while it held a write end of the output pipes, reading
  // them would never reach an end.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (!options.input.empty()) {
    ssize_t ignored = write(in_pipe[1], options.input.data(), options.input.size());
    (void)ignored;
  }
  return {pid, in_pipe[1], out_pipe[0], err_pipe[0]};
}

// Reads what is ready on |fds| (standard output, then error) into |result|,
// closing each pipe at its end; the number of pipes still open.
int ReadReady(pollfd (&fds)[2], RunResult& result) {
  for (int i = 0; i < 2; ++i) {
    // A hang-up can come while data is still in the pipe, so it leads to a read and not straight
    // to a close; read returns 0 only once the pipe is empty.
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
    char buffer[65536];
    ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n <= 0) {
      close(fds[i].fd);
      // poll skips negative descriptors, so a closed pipe can keep its place in the array.
      fds[i].fd = -1;
    } else {
      (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
    }
  }
  return (fds[0].fd >= 0) + (fds[1].fd >= 0);
}

int StatusOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // A death by signal becomes 128 plus its number, as in a shell: SIGKILL gives 137. waitpid also
  // reaps the process, so this can be asked once for each pid.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
              const RunOptions& options) {
  std::unique_ptr<ReachableCopy> copy;
  const Spawned spawned = Spawn(program, arguments, options, copy);
  if (spawned.pid <= 0) return {};
  const pid_t pid = spawned.pid;
  // The input was already written by Spawn, so closing the pipe lets the program see its end.
  close(spawned.in);

  RunResult result;
  const Clock::time_point started = Clock::now();
  const Clock::time_point deadline = started + std::chrono::seconds(options.timeout_seconds);
  const std::vector<RunOptions::Delivery>& pending = options.deliveries;
  size_t delivered = 0;
  Clock::time_point last = started;  // of the delivery before the next
  pollfd fds[2] = {{spawned.out, POLLIN, 0}, {spawned.err, POLLIN, 0}};
  int open_pipes = 2;
  // The loop ends when both output pipes are closed, not when the program exits; a child of it
  // that inherited them keeps the loop going.
  while (open_pipes > 0) {
    const Clock::time_point now = Clock::now();
    if (now > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    int wait_ms = 200;
    if (delivered < pending.size()) {
      const RunOptions::Delivery& next = pending[delivered];
      // The delay counts from the delivery before, not from the start: delays of 100 and 50
      // milliseconds put the second signal at 150 or later.
      const Clock::time_point at = last + next.after;
      // The condition is asked only once the delay has passed; without one the time alone decides.
      if (now >= at && (!next.once || next.once())) {
        kill(next.to_group ? -pid : pid, next.signal);
        last = Clock::now();
        result.deliveries.push_back(SecondsSince(started));
        ++delivered;
        // The next delivery is looked at before any waiting, since it may be due at once.
        continue;
      }
      // A condition is looked at again every few milliseconds.
      const auto left = now >= at ? std::chrono::microseconds(2000)
                                  : std::chrono::duration_cast<std::chrono::microseconds>(at - now);
      wait_ms = static_cast<int>(std::min<int64_t>(200, left.count() / 1000));
      // Less than a millisecond rounds down to 0, with which poll would return at once and the
      // loop would spin; the exact rest is slept instead.
      if (wait_ms == 0) {
        std::this_thread::sleep_for(left);
        continue;
      }
    }
    if (poll(fds, 2, wait_ms) <= 0) continue;
    open_pipes = ReadReady(fds, result);
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  result.status = StatusOf(pid);
  result.seconds = SecondsSince(started);
  return result;
}

Started::Started(const std::string& program, const std::vector<std::string>& arguments, const RunOptions& options)
    : timeout_seconds_(options.timeout_seconds) {
  const Spawned spawned = Spawn(program, arguments, options, copy_);
  pid_ = spawned.pid;
  // The input stays open, unlike in Run, so the program sees no end of it before Finish closes it.
  input_ = spawned.in;
  out_ = spawned.out;
  err_ = spawned.err;
}

Started::~Started() {
  if (pid_ > 0) {
    // Finish then drains the pipes and reaps the process, so no zombie is left. It also sets the
    // pid to -1, which keeps a later call from signalling a number that may belong to another
    // process.
    kill(pid_, SIGKILL);
    Finish();
  }
  for (int fd : {input_, out_, err_}) {
    if (fd >= 0) close(fd);
  }
}

bool Started::ReadSome(int wait_ms) {
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  if (out_ < 0 && err_ < 0) return false;
  if (poll(fds, 2, wait_ms) > 0) ReadReady(fds, result_);
  // ReadReady marks a closed pipe in the local array only, so the members must take over the -1.
  out_ = fds[0].fd;
  err_ = fds[1].fd;
  return out_ >= 0 || err_ >= 0;
}

bool Started::AwaitOutput(const std::string& text, Clock::duration limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  // The whole output so far is searched, so a text split between two reads is found, and one
  // printed before the call counts at once.
  while (result_.out.find(text) == std::string::npos) {
    // Rounding up keeps a rest of 0.4 milliseconds from counting as no time left.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || !ReadSome(static_cast<int>(std::min<int64_t>(left, 200)))) return false;
  }
  return true;
}

int Started::Finish() {
  // A program that reads until its input ends can finish only after this.
  if (input_ >= 0) close(input_);
  input_ = -1;
  // A second call returns the stored status, as the process is already reaped.
  if (pid_ <= 0) return result_.status;
  // The time limit starts here, not when the program was started.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeout_seconds_);
  while (ReadSome(200)) {
    if (Clock::now() > deadline) {
      kill(pid_, SIGKILL);
      break;
    }
  }
  result_.status = StatusOf(pid_);
  pid_ = -1;
  return result_.status;
}

}  // namespace testing_support

#include <pty.h>

namespace testing_support {

TerminalRun RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment,
                          const std::vector<std::pair<std::string, std::string>>& prompts_and_answers) {
  TerminalRun run;
  int out_pipe[2];
  if (pipe(out_pipe) != 0) return run;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // Standard output goes to the pipe while input and error stay on the terminal, so what is
    // shown there and what is output are collected apart.
    dup2(out_pipe[1], 1);
    close(out_pipe[0]);
    close(out_pipe[1]);
    Exec(program, arguments, environment);
  }
  close(out_pipe[1]);
  size_t next = 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  pollfd fds[2] = {{master, POLLIN, 0}, {out_pipe[0], POLLIN, 0}};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, 200) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      // On Linux, reading the terminal after the program has closed its side fails instead of
      // returning 0, so both count as the end.
      if (n <= 0) {
        // The terminal's descriptor is still used for answers and is closed once after the loop,
        // so only the pipe is closed here.
        if (i == 1) close(fds[i].fd);
        fds[i].fd = -1;
        continue;
      }
      (i == 0 ? run.screen : run.out).append(buffer, static_cast<size_t>(n));
    }
    while (next < prompts_and_answers.size() &&
           run.screen.find(prompts_and_answers[next].first) != std::string::npos) {
      // The prompt is sought in everything shown so far, so an entry repeating an earlier prompt
      // is answered at once. The keys are sent as given, including any line end the program waits
      // for.
      const std::string& keys = prompts_and_answers[next].second;
      ssize_t ignored = write(master, keys.data(), keys.size());
      (void)ignored;
      ++next;
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace testing_support
