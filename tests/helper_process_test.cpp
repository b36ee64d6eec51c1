#include "platform/helper_process.h"

#include <gtest/gtest.h>

#include <sched.h>

namespace odbc2vok::platform {
namespace {

// The processors the helper may run on, as it sees them when the starter
// says so, once before and once after the starter shares its processor.
TEST(HelperProcessTest, AHelperSharingTheStartersProcessorRunsThereAlone) {
  cpu_set_t starters;
  CPU_ZERO(&starters);
  ASSERT_EQ(::sched_getaffinity(0, sizeof starters, &starters), 0);
  if (CPU_COUNT(&starters) < 2) GTEST_SKIP() << "this process may run on one processor only";

  HelperProcess helper;
  ASSERT_TRUE(helper.Start([](Channel& channel) {
    for (int look = 0; look < 2; ++look) {
      char go;
      cpu_set_t its;
      CPU_ZERO(&its);
      if (!channel.Receive(&go, 1) || ::sched_getaffinity(0, sizeof its, &its) != 0) return;
      channel.Send(&its, sizeof its);
    }
  }));
  auto helpers_processors = [&] {
    cpu_set_t its;
    CPU_ZERO(&its);
    const char go = 1;
    EXPECT_TRUE(helper.channel().Send(&go, 1));
    EXPECT_EQ(helper.channel().Receive(&its, sizeof its, 10000), Channel::Receipt::kReceived);
    return its;
  };

  cpu_set_t before = helpers_processors();
  EXPECT_TRUE(CPU_EQUAL(&before, &starters)) << "a helper runs wherever its starter may, until told";

  helper.ShareThisProcessor();
  cpu_set_t after = helpers_processors();
  EXPECT_EQ(CPU_COUNT(&after), 1);
  cpu_set_t allowed;
  CPU_AND(&allowed, &after, &starters);
  EXPECT_EQ(CPU_COUNT(&allowed), 1) << "the processor shared is one that the starter may run on";
}

}  // namespace
}  // namespace odbc2vok::platform
