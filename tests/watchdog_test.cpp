#include "source/watchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "platform/stop_signals.h"

namespace odbc2vok::source {
namespace {

using Clock = std::chrono::steady_clock;

// A wake-up made before the wait begins ends it all the same: the watchdog
// is told to quit just as it goes to sleep, and must not sleep on.
TEST(StopWaitTest, AWakeUpMadeBeforeTheWaitEndsIt) {
  platform::WakeStopWait();
  std::promise<void> returned;
  std::future<void> done = returned.get_future();
  std::thread waiter([&returned] {
    platform::AwaitStopSignal(-1);
    returned.set_value();
  });
  const bool ended = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!ended) platform::WakeStopWait();  // so that the waiter can be joined
  waiter.join();
  EXPECT_TRUE(ended) << "the wake-up was lost";
}

TEST(StopWaitTest, AWaitWithoutAWakeUpLastsItsTime) {
  platform::AwaitStopSignal(0);  // takes any wake-up left from before
  const Clock::time_point started = Clock::now();
  platform::AwaitStopSignal(200);
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(190));
}

// The end of a child process that runs a job's watchdog: its exit status, what
// its watchdog reported (each report followed by a newline) and how long it
// took.
struct ChildEnd {
  int status = -1;  // the exit status; -1: it did not exit
  std::string reports;
  Clock::duration took{};
};

// Runs |job| in a child process, which a stop request would end for good;
// |job| is given the descriptor that reports go to.
ChildEnd RunChild(const std::function<void(int reports)>& job) {
  ChildEnd end;
  const Clock::time_point started = Clock::now();
  int ends[2];
  if (::pipe(ends) != 0) return end;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    job(ends[1]);
    ::_exit(3);  // never given up on
  }
  ::close(ends[1]);
  // Read until every process that can report, the stop keeper too, has ended.
  char buffer[256];
  ssize_t count;
  while ((count = ::read(ends[0], buffer, sizeof buffer)) > 0) end.reports.append(buffer, static_cast<size_t>(count));
  ::close(ends[0]);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) end.status = WEXITSTATUS(status);
  end.took = Clock::now() - started;
  return end;
}

// Writes |reason| and a newline to |reports|.
void Tell(int reports, const std::string& reason) {
  const std::string line = reason + "\n";
  [[maybe_unused]] const ssize_t written = ::write(reports, line.data(), line.size());
}

int Threads() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                        std::filesystem::directory_iterator()));
}

// The watchdog sleeps until a limit can be due instead of looking every
// tenth of a second. A connect begun while it sleeps must still be given up
// on once its limit and the grace after it have passed, and not much later.
TEST(WatchdogTest, ACallBegunWhileTheWatchdogSleepsIsGivenUpOnInTime) {
  Clock::time_point armed;
  const ChildEnd end = RunChild([&armed](int reports) {
    Watchdog watchdog([&armed, reports](const std::string& reason) {
      const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - armed).count();
      Tell(reports, reason + " after " + (after >= 2400 && after < 3500 ? "the limit and the grace" : std::to_string(after) + " ms"));
    });
    watchdog.SetLimits(0, 1);
    watchdog.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    armed = Clock::now();  // before the call: its arming hands it to the thread
    Watchdog::Call connect(&watchdog, nullptr);
    std::this_thread::sleep_for(std::chrono::seconds(6));
  });
  EXPECT_EQ(end.reports,
            "The connection passed its time limit of 1 second (LoginTimeout), and the driver did not end it "
            "after the limit and the grace\n");
  EXPECT_EQ(end.status, 1);
}

// A stop request that came while the watchdog rested (the job copies itself
// with no other thread) is acted on by the thread that follows: a call that
// hangs after it is given up on within the grace, although no request wakes
// the new thread.
TEST(WatchdogTest, AStopRequestSeenBeforeARestIsActedOnAfterIt) {
  const ChildEnd end = RunChild([](int reports) {
    platform::CatchStopSignals();
    ::raise(SIGTERM);
    Watchdog watchdog([reports](const std::string& reason) { Tell(reports, reason); });
    watchdog.SetLimits(0, 60);  // a limit: the thread watches
    watchdog.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the request is seen
    {
      Watchdog::Pause rest(&watchdog);
    }
    Watchdog::Call hanging(&watchdog, nullptr);
    std::this_thread::sleep_for(std::chrono::seconds(6));
  });
  EXPECT_EQ(end.reports, "The job was stopped by SIGTERM\n");
  EXPECT_EQ(end.status, 1) << "3: never given up on";
  EXPECT_LT(end.took, std::chrono::seconds(3));
}

// Without a limit, a stop request is kept by a copy of the process while the
// job runs no thread of its own, and by the thread once the job asks for
// cancels (a server runs its statement): either way a call that hangs after
// the request ends the job within the grace, with the request reported once;
// so too a request that came before the watch began. The request is sent to
// the whole process group, as Ctrl-C is at a terminal: the copy must outlive
// it.
TEST(WatchdogTest, WithoutALimitAStopRequestEndsAHangingCallInTime) {
  struct Case {
    bool cancels;
    bool request_first;
  };
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(std::string(c.cancels ? "with" : "without") + " cancels, request " +
                 (c.request_first ? "before" : "after") + " the start");
    const ChildEnd end = RunChild([c](int reports) {
      ::setpgid(0, 0);
      platform::CatchStopSignals();
      if (c.request_first) ::kill(0, SIGINT);
      Watchdog watchdog([reports](const std::string& reason) { Tell(reports, reason); });
      watchdog.Start();
      if (c.cancels) watchdog.CancelOnStop();
      if (Threads() != (c.cancels ? 2 : 1)) {
        Tell(reports, "threads: " + std::to_string(Threads()));
        ::_exit(4);
      }
      Watchdog::Call hanging(&watchdog, nullptr);
      if (!c.request_first) ::kill(0, SIGINT);
      std::this_thread::sleep_for(std::chrono::seconds(6));
    });
    EXPECT_EQ(end.reports, "The job was stopped by SIGINT\n");
    EXPECT_EQ(end.status, 1) << "3: never given up on";
    EXPECT_LT(end.took, std::chrono::seconds(3));
  }
}

// A job that ends within the grace after a stop request reports the request
// itself: neither the copy nor the thread that keep the request reports it,
// and the watch ends at once.
TEST(WatchdogTest, AJobEndingWithinTheGraceIsNotGivenUpOn) {
  for (const bool cancels : {false, true}) {
    SCOPED_TRACE(cancels ? "with cancels" : "without cancels");
    const ChildEnd end = RunChild([cancels](int reports) {
      platform::CatchStopSignals();
      Watchdog watchdog([reports](const std::string& reason) { Tell(reports, reason); });
      watchdog.Start();
      if (cancels) watchdog.CancelOnStop();
      ::raise(SIGTERM);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      watchdog.Stop();
      ::_exit(0);
    });
    EXPECT_EQ(end.reports, "");
    EXPECT_EQ(end.status, 0);
    EXPECT_LT(end.took, std::chrono::seconds(1));
  }
}

}  // namespace
}  // namespace odbc2vok::source
