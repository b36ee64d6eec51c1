// run_measured OUTPUT PROGRAM [ARGUMENT...]
//
// Runs PROGRAM as /usr/bin/time -f "%e %M %U %S" would, and writes to OUTPUT
// one line: "wall_seconds peak_kib cpu_seconds voluntary_switches
// job_switches". The first three are time's (the CPU time and peak memory of
// PROGRAM and of the processes it waited for: odbc2vok's helper among them);
// voluntary_switches counts the times PROGRAM's first thread, the one that
// fetches the rows, gave up its processor to wait, and nothing of its
// helper's or its other threads'. It is read from /proc once PROGRAM has
// ended but before it is reaped, so that the count is the final one.
// job_switches counts them as time -v does: every thread of PROGRAM and of
// the processes it waited for. PROGRAM's exit status is run_measured's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_measured OUTPUT PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child < 0) return 2;
  if (child == 0) {
    ::execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    ::_exit(127);
  }
  siginfo_t ended{};
  while (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0) {
  }
  const auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  long switches = -1;
  std::ifstream status("/proc/" + std::to_string(child) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) switches = std::stol(line.substr(24));
  }
  int code = 0;
  rusage usage{};
  while (::wait4(child, &code, 0, &usage) < 0) {
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 2;
  std::fprintf(out, "%.3f %ld %.2f %ld %ld\n", wall, usage.ru_maxrss, cpu, switches, usage.ru_nvcsw);
  std::fclose(out);
  if (WIFSIGNALED(code)) return 128 + WTERMSIG(code);
  return WEXITSTATUS(code);
}
