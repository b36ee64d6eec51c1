#include "source/watchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// The watchdog sleeps until a limit can be due instead of looking every
// tenth of a second. A connect begun while it sleeps must still be given up
// on once its limit and the grace after it have passed, and not much later.
TEST(WatchdogTest, ACallBegunWhileTheWatchdogSleepsIsGivenUpOnInTime) {
  std::mutex mutex;
  std::string reason;
  Clock::time_point given_up{};
  Watchdog watchdog([&](const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex);
    reason = why;
    given_up = Clock::now();
  });
  watchdog.SetLimits(0, 1);
  watchdog.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Clock::time_point armed;
  {
    Watchdog::Call connect(&watchdog, nullptr);
    armed = Clock::now();
    for (int waited = 0; waited < 60; ++waited) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (!reason.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  watchdog.Stop();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(reason, "The connection passed its time limit of 1 second (LoginTimeout), and the driver did not end it");
  const auto after = given_up - armed;
  EXPECT_GE(after, std::chrono::milliseconds(2400));  // the limit, then the grace
  EXPECT_LT(after, std::chrono::milliseconds(3500));
}

// A stop request that came while the watchdog rested (the job copies itself
// with no other thread) is acted on by the thread that follows: a call that
// hangs after it is given up on within the grace, although no request wakes
// the new thread. Run in a child process, since a stop request is the
// process's for good.
TEST(WatchdogTest, AStopRequestSeenBeforeARestIsActedOnAfterIt) {
  const Clock::time_point started = Clock::now();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::CatchStopSignals();
    ::raise(SIGTERM);
    Watchdog watchdog([](const std::string& reason) { ::_exit(reason == "The job was stopped by SIGTERM" ? 0 : 2); });
    watchdog.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the request is seen
    {
      Watchdog::Pause rest(&watchdog);
    }
    Watchdog::Call hanging(&watchdog, nullptr);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    ::_exit(3);  // never given up on
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: another reason; 3: never given up on";
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
}

// Without a limit, the watchdog waits for a stop request alone; being told to
// stop ends that wait at once.
TEST(WatchdogTest, AWatchdogWithoutLimitsStopsAtOnce) {
  Watchdog watchdog([](const std::string&) {});
  watchdog.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const Clock::time_point started = Clock::now();
  watchdog.Stop();
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
}

}  // namespace
}  // namespace odbc2vok::source
