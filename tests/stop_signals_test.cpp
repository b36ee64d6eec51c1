#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/stop_signals.h"
#include "support/env.h"

namespace odbc2vok::platform {
namespace {

using testing_support::Clock;

// A wake-up made before the wait begins ends it all the same: the watchdog
// is told to quit just as it goes to sleep, and must not sleep on.
TEST(StopWaitTest, AWakeUpMadeBeforeTheWaitEndsIt) {
  WakeStopWait();
  std::promise<void> returned;
  std::future<void> done = returned.get_future();
  std::thread waiter([&returned] {
    AwaitStopSignal(-1);
    returned.set_value();
  });
  const bool ended = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!ended) WakeStopWait();  // so that the waiter can be joined
  waiter.join();
  EXPECT_TRUE(ended) << "the wake-up was lost";
}

TEST(StopWaitTest, AWaitWithoutAWakeUpLastsItsTime) {
  AwaitStopSignal(0);  // takes any wake-up left from before
  const Clock::time_point started = Clock::now();
  AwaitStopSignal(200);
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(190));
}

}  // namespace
}  // namespace odbc2vok::platform
