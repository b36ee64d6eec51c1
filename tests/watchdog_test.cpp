#include "source/watchdog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
  std::thread([&returned] {
    platform::AwaitStopSignal(-1);
    returned.set_value();
  }).detach();
  ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the wake-up was lost";
}

TEST(StopWaitTest, AWaitWithoutAWakeUpLastsItsTime) {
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
    if (!reason.empty()) return;  // it keeps giving up until the call ends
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
