#include "export/block_ring.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "platform/helper_process.h"
#include "platform/shared_memory.h"
#include "support/env.h"

namespace odbc2vok::exporter {
namespace {

using platform::Channel;
using platform::HelperProcess;
using platform::SharedMemory;

// Blocks of a few words each, shared with the helper as the query's are: the
// job fills a block with its number, the helper checks it twice, before and
// after taking its time over it, so that a block filled again before it was
// written shows. |rows| is the block's number too, seen through the ring.
constexpr size_t kWords = 64;

struct Blocks {
  explicit Blocks(size_t count) : slots(count), memory(count * kWords * sizeof(uint64_t)) {}
  uint64_t* Slot(size_t slot) const { return reinterpret_cast<uint64_t*>(memory.data()) + slot * kWords; }
  void Fill(size_t slot, uint64_t number) const {
    for (size_t i = 0; i < kWords; ++i) Slot(slot)[i] = number * kWords + i;
  }
  bool Holds(size_t slot, uint64_t number) const {
    for (size_t i = 0; i < kWords; ++i) {
      if (Slot(slot)[i] != number * kWords + i) return false;
    }
    return true;
  }
  size_t slots;
  SharedMemory memory;
};

// The helper's report at the end: how many blocks it wrote, the first fault
// it found (0: none).
struct Report {
  uint64_t written;
  uint64_t fault;
};

void Pause(unsigned every, uint64_t count) {
  if (every != 0 && count % every == 0) ::usleep(200);
}

// The helper: writes blocks until the ring ends, stopping at block |stop_at|
// (when not UINT64_MAX) as a failing write does: Stop, then its report.
void Write(Channel& channel, BlockRing& ring, const Blocks& blocks, unsigned pause_every, uint64_t stop_at) {
  Report report{0, 0};
  uint32_t block = 0;
  uint64_t rows = 0;
  for (;;) {
    const BlockRing::Next next = ring.AwaitBlock(channel, block, rows);
    if (next == BlockRing::Next::kGone) return;
    if (next == BlockRing::Next::kEnd) break;
    const uint64_t expected = report.written;
    if (report.fault == 0 && (rows != expected || block != expected % blocks.slots || !blocks.Holds(block, rows))) {
      report.fault = expected + 1;
    }
    Pause(pause_every, expected);
    if (report.fault == 0 && !blocks.Holds(block, rows)) report.fault = expected + 1;
    if (expected == stop_at) {
      ring.Stop(channel);
      channel.Send(&report, sizeof report);
      return;
    }
    ring.MarkWritten(channel);
    ++report.written;
  }
  channel.Send(&report, sizeof report);
}

struct Filled {
  uint64_t handed = 0;
  BlockRing::Wait last = BlockRing::Wait::kRoom;
  bool stopped_before_hand = false;  // the helper had stopped before a handover
};

// The job: fills and hands over |count| blocks in turn, as the query does,
// pausing as told; stops at the first wait that does not end in room.
Filled Fill(HelperProcess& helper, BlockRing& ring, const Blocks& blocks, uint64_t count, unsigned pause_every,
         int timeout_ms = 10000) {
  Filled run;
  for (; run.handed < count; ++run.handed) {
    const size_t slot = run.handed % blocks.slots;
    blocks.Fill(slot, run.handed);
    Pause(pause_every, run.handed);
    if (ring.Stopped()) {
      run.stopped_before_hand = true;
      return run;
    }
    ring.Hand(static_cast<uint32_t>(slot), run.handed, helper.channel());
    run.last = ring.AwaitRoom(helper.channel(), timeout_ms);
    if (run.last != BlockRing::Wait::kRoom) {
      ++run.handed;
      return run;
    }
  }
  return run;
}

// Every block reaches the helper once, in order, as it was filled, whichever
// side is the slower, for rings from the smallest up; and after the end the
// channel holds the helper's report and nothing before it; whether the
// helper looks for its blocks or is woken for each, when the ring is full
// and at the close: a wake-up lost leaves a helper that is woken waiting,
// and the job's wait or the wait for the report times out.
TEST(BlockRingTest, EveryBlockIsWrittenOnceInOrderAsItWasFilled) {
  const struct {
    size_t slots;
    uint64_t blocks;
    unsigned job_pause_every;     // the job takes its time every n-th block (0: never)
    unsigned helper_pause_every;  // the helper likewise
  } cases[] = {
      {2, 20000, 0, 0}, {2, 3000, 0, 3}, {2, 3000, 3, 0},  {3, 20000, 0, 0},
      {5, 3000, 0, 2},  {8, 20000, 0, 0}, {8, 3000, 2, 0}, {8, 3000, 7, 5},
      {8, 1, 0, 0},     {8, 7, 0, 0},     {16, 3000, 0, 1},
  };
  for (const BlockRing::Helper helper_kind : {BlockRing::Helper::kLooks, BlockRing::Helper::kIsWoken}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.slots) + " slots, " + std::to_string(c.blocks) + " blocks, pauses " +
                   std::to_string(c.job_pause_every) + "/" + std::to_string(c.helper_pause_every) +
                   (helper_kind == BlockRing::Helper::kIsWoken ? ", woken for each block" : ", looking"));
      BlockRing ring(c.slots, helper_kind);
      Blocks blocks(c.slots);
      HelperProcess helper;
      ASSERT_TRUE(helper.Start([&](Channel& channel) {
        Write(channel, ring, blocks, c.helper_pause_every, UINT64_MAX);
      }));
      const Filled run = Fill(helper, ring, blocks, c.blocks, c.job_pause_every);
      EXPECT_FALSE(run.stopped_before_hand);
      EXPECT_EQ(run.last, BlockRing::Wait::kRoom);
      ASSERT_TRUE(ring.Close(helper.channel()));
      Report report{};
      ASSERT_EQ(helper.channel().Receive(&report, sizeof report, 10000), Channel::Receipt::kReceived);
      EXPECT_EQ(report.fault, 0u) << "block " << report.fault - 1 << " was not as filled";
      EXPECT_EQ(report.written, c.blocks);
      char more;
      EXPECT_EQ(helper.channel().Receive(&more, 1, 10000), Channel::Receipt::kClosed) << "nothing after the report";
    }
  }
}

// A helper that stops at block k stops the job within the ring's length of
// it, whether the job is waiting or not, and its report comes whole, after
// no stray wake-up.
TEST(BlockRingTest, AHelperThatStopsStopsTheJobAndItsReportComesWhole) {
  const struct {
    size_t slots;
    uint64_t stop_at;
    unsigned job_pause_every;
    unsigned helper_pause_every;
  } cases[] = {
      {2, 0, 0, 0}, {2, 500, 0, 0}, {3, 1000, 0, 1}, {8, 0, 0, 1}, {8, 999, 0, 0}, {8, 999, 1, 0}, {8, 5, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.slots) + " slots, stop at " + std::to_string(c.stop_at) + ", pauses " +
                 std::to_string(c.job_pause_every) + "/" + std::to_string(c.helper_pause_every));
    BlockRing ring(c.slots);
    Blocks blocks(c.slots);
    HelperProcess helper;
    ASSERT_TRUE(helper.Start([&](Channel& channel) {
      Write(channel, ring, blocks, c.helper_pause_every, c.stop_at);
    }));
    const Filled run = Fill(helper, ring, blocks, 100000, c.job_pause_every);
    EXPECT_TRUE(run.stopped_before_hand || run.last == BlockRing::Wait::kStopped);
    EXPECT_TRUE(ring.Stopped());
    // The job hands over at most the blocks the ring held beyond the failing one.
    EXPECT_LE(run.handed, c.stop_at + c.slots);
    Report report{};
    ASSERT_EQ(helper.channel().Receive(&report, sizeof report, 10000), Channel::Receipt::kReceived);
    EXPECT_EQ(report.fault, 0u);
    EXPECT_EQ(report.written, c.stop_at);
  }
}

// A helper that dies, or stops answering, ends the job's wait: the end of the
// channel, or the bound, never a wait for ever.
TEST(BlockRingTest, AHelperThatDiesOrFallsSilentEndsTheJobsWait) {
  const struct {
    int signal;
    uint64_t at;  // the block the helper is at
    BlockRing::Wait wait;
  } cases[] = {
      {SIGKILL, 0, BlockRing::Wait::kGone},
      {SIGKILL, 40, BlockRing::Wait::kGone},
      {SIGSTOP, 0, BlockRing::Wait::kTimedOut},
      {SIGSTOP, 40, BlockRing::Wait::kTimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " at block " + std::to_string(c.at));
    BlockRing ring(4);
    Blocks blocks(4);
    HelperProcess helper;
    ASSERT_TRUE(helper.Start([&](Channel& channel) {
      uint32_t block = 0;
      uint64_t rows = 0;
      for (uint64_t written = 0; ring.AwaitBlock(channel, block, rows) == BlockRing::Next::kBlock; ++written) {
        if (written == c.at) ::raise(c.signal);
        ring.MarkWritten(channel);
      }
    }));
    const Filled run = Fill(helper, ring, blocks, 100000, 0, 300);
    EXPECT_FALSE(run.stopped_before_hand);
    EXPECT_EQ(run.last, c.wait);
    EXPECT_LE(run.handed, c.at + 5);
    helper.Kill();
  }
}

// A helper that has caught up writes the next block soon after it is handed
// over, not once more are waiting, whether it looks for its blocks or is
// woken for each: each block of a job whose fetches are slow is written
// while the job fetches the next, whatever the ring's size; and nothing but
// the report comes back on the channel.
TEST(BlockRingTest, AHelperThatHasCaughtUpWritesEachBlockAsItComes) {
  constexpr uint64_t kBlocks = 5;
  for (const auto helper_kind : {BlockRing::Helper::kLooks, BlockRing::Helper::kIsWoken}) {
    for (const size_t slots : {2u, 8u, 64u}) {
      SCOPED_TRACE(std::to_string(slots) + " slots" +
                   (helper_kind == BlockRing::Helper::kIsWoken ? ", woken for each block" : ", looking"));
      BlockRing ring(slots, helper_kind);
      SharedMemory counts(sizeof(std::atomic<uint64_t>));
      auto& written = *new (counts.data()) std::atomic<uint64_t>(0);
      HelperProcess helper;
      ASSERT_TRUE(helper.Start([&](Channel& channel) {
        uint32_t block = 0;
        uint64_t rows = 0;
        while (ring.AwaitBlock(channel, block, rows) == BlockRing::Next::kBlock) {
          ring.MarkWritten(channel);
          written.fetch_add(1);
        }
        const Report report{written.load(), 0};
        channel.Send(&report, sizeof report);
      }));
      for (uint64_t handed = 0; handed < kBlocks; ++handed) {
        ring.Hand(static_cast<uint32_t>(handed % slots), handed, helper.channel());
        ASSERT_TRUE(testing_support::WaitUntil([&] { return written.load() == handed + 1; }, std::chrono::seconds(10)))
            << "block " << handed << " waits for more blocks";
        ASSERT_EQ(ring.AwaitRoom(helper.channel(), 10000), BlockRing::Wait::kRoom);
      }
      ASSERT_TRUE(ring.Close(helper.channel()));
      Report report{};
      ASSERT_EQ(helper.channel().Receive(&report, sizeof report, 10000), Channel::Receipt::kReceived);
      EXPECT_EQ(report.written, kBlocks);
      char more;
      EXPECT_EQ(helper.channel().Receive(&more, 1, 10000), Channel::Receipt::kClosed) << "nothing after the report";
    }
  }
}

// A helper whose job has gone, before or after it has handed anything
// over, ends instead of waiting for blocks that never come.
TEST(BlockRingTest, AHelperEndsWhenItsJobHasGone) {
  for (uint64_t handed : {0, 3}) {
    BlockRing ring(4);
    Blocks blocks(4);
    SharedMemory seen(sizeof(uint64_t));
    auto* gone_after = reinterpret_cast<uint64_t*>(seen.data());
    {
      HelperProcess helper;
      ASSERT_TRUE(helper.Start([&](Channel& channel) {
        uint32_t block = 0;
        uint64_t rows = 0;
        uint64_t written = 0;
        for (; ring.AwaitBlock(channel, block, rows) == BlockRing::Next::kBlock; ++written) ring.MarkWritten(channel);
        *gone_after = written + 1;
      }));
      for (uint64_t i = 0; i < handed; ++i) ring.Hand(static_cast<uint32_t>(i), i, helper.channel());
      // The job goes without closing the ring: its end of the channel closes.
    }
    EXPECT_EQ(*gone_after, handed + 1);
  }
}

}  // namespace
}  // namespace odbc2vok::exporter
