#include "export/block_ring.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "platform/helper_process.h"

namespace odbc2vok::exporter {

// A block handed over: which of the query's, and its rows.
struct BlockRing::Entry {
  uint64_t rows;
  uint32_t block;
};

using platform::Channel;

namespace {

// Both processes change these words in place: they must be atomic without a
// lock, which would be this process's own.
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
              "the ring's counts are shared between processes");

// Each side's words on a cache line of their own, so that one side's writes
// do not take the other's line away at every block.
constexpr size_t kLine = 64;

constexpr char kWakeUp = 'w';

// How long a helper with nothing to write first waits before it looks at
// the counts again.
constexpr int kFirstLookMs = 1;

// Wakes the other side, which has said it waits.
bool WakeUp(Channel& channel) { return channel.Send(&kWakeUp, 1); }

// Wakes the helper if it said it waits in |waits|, once: whoever takes the
// word back first, the job here or the helper itself, decides whether a
// wake-up goes out. False only when one could not be sent.
bool WakeIfWaiting(std::atomic<uint32_t>& waits, Channel& channel) {
  if (waits.load(std::memory_order_seq_cst) == 0 || waits.exchange(0, std::memory_order_seq_cst) == 0) return true;
  return WakeUp(channel);
}

}  // namespace

struct BlockRing::Shared {
  // Written by the job.
  alignas(kLine) std::atomic<uint64_t> handed{0};
  std::atomic<uint32_t> closed{0};
  // Written by the helper.
  alignas(kLine) std::atomic<uint64_t> written{0};
  std::atomic<uint32_t> stopped{0};
  // Set by the job about to sleep; cleared by the helper that wakes it, or by
  // the job that takes it back.
  alignas(kLine) std::atomic<uint32_t> job_sleeps{0};
  // Set by the helper about to wait; cleared by the job that wakes it, or
  // by the helper that takes it back.
  alignas(kLine) std::atomic<uint32_t> helper_waits{0};
};

BlockRing::BlockRing(size_t slots, Helper helper)
    : memory_(sizeof(Shared) + std::max<size_t>(slots, 2) * sizeof(Entry)),
      slots_(std::max<size_t>(slots, 2)),
      helper_(helper) {
  // Then an Entry a slot, written by the job before the block is counted.
  static_assert(sizeof(Shared) % alignof(Entry) == 0, "the entries follow the counts");
  new (memory_.data()) Shared();
}

BlockRing::Shared& BlockRing::shared() const { return *reinterpret_cast<Shared*>(memory_.data()); }

BlockRing::Entry& BlockRing::entry(uint64_t index) const {
  return reinterpret_cast<Entry*>(memory_.data() + sizeof(Shared))[index % slots_];
}

// --- the job's side ---------------------------------------------------------

void BlockRing::Hand(uint32_t block, uint64_t rows, Channel& channel) {
  Shared& s = shared();
  const uint64_t handed = s.handed.load(std::memory_order_relaxed);
  entry(handed) = Entry{rows, block};
  // The count publishes the block and its entry; a helper that says it
  // waits after this sees it, and one that said so before is seen here.
  s.handed.store(handed + 1, std::memory_order_seq_cst);
  // Unchecked: a helper that has gone is found when the ring is full.
  if (helper_ == Helper::kIsWoken) WakeIfWaiting(s.helper_waits, channel);
}

BlockRing::Wait BlockRing::AwaitRoom(Channel& channel, int timeout_ms) {
  Shared& s = shared();
  const uint64_t handed = s.handed.load(std::memory_order_relaxed);
  auto room = [&] { return handed - s.written.load(std::memory_order_seq_cst) < slots_; };
  auto read_wake_up = [&] {
    char wake_up;
    const Channel::Receipt receipt = channel.Receive(&wake_up, 1, timeout_ms);
    if (receipt == Channel::Receipt::kTimedOut) return Wait::kTimedOut;
    if (receipt != Channel::Receipt::kReceived) return Stopped() ? Wait::kStopped : Wait::kGone;
    return Wait::kRoom;
  };
  for (;;) {
    if (Stopped()) return Wait::kStopped;
    if (room()) return Wait::kRoom;
    // A helper waiting between two looks at the counts would keep the job
    // waiting too: it looks at once. (One that has gone is found below.)
    WakeIfWaiting(s.helper_waits, channel);
    s.job_sleeps.store(1, std::memory_order_seq_cst);
    if (Stopped() || room()) {
      // Taken back; unless the helper took it first, and its wake-up, on its
      // way, must not stay on the channel.
      if (s.job_sleeps.exchange(0, std::memory_order_seq_cst) == 0) {
        const Wait woken = read_wake_up();
        if (woken != Wait::kRoom) return woken;
      }
      continue;
    }
    const Wait woken = read_wake_up();
    if (woken != Wait::kRoom) return woken;
  }
}

bool BlockRing::Stopped() const { return shared().stopped.load(std::memory_order_seq_cst) != 0; }

bool BlockRing::Close(Channel& channel) {
  Shared& s = shared();
  s.closed.store(1, std::memory_order_seq_cst);
  return WakeIfWaiting(s.helper_waits, channel);
}

// --- the helper's side --------------------------------------------------------

BlockRing::Next BlockRing::AwaitBlock(Channel& channel, uint32_t& block, uint64_t& rows) {
  Shared& s = shared();
  const uint64_t next = s.written.load(std::memory_order_relaxed);
  int look_ms = helper_ == Helper::kIsWoken ? -1 : kFirstLookMs;
  for (;;) {
    if (s.handed.load(std::memory_order_seq_cst) > next) {
      block = entry(next).block;
      rows = entry(next).rows;
      return Next::kBlock;
    }
    // The count is read again after the end: the job counts its last block
    // before it closes.
    if (s.closed.load(std::memory_order_seq_cst) != 0) {
      if (s.handed.load(std::memory_order_seq_cst) > next) continue;
      return Next::kEnd;
    }
    // Nothing handed over past what is written. A job that has gone may
    // have handed blocks over while the helper waited: those are written all
    // the same, as had it looked first.
    auto nothing_to_write = [&] { return s.handed.load(std::memory_order_seq_cst) <= next; };
    // Nothing to write: the helper says it waits, then looks once more. It
    // waits until woken, or, where it looks for its blocks, a while, and
    // longer while the job waits long for its driver. Unless woken, it takes
    // its word back before it looks again; if the job took it first, the
    // job's wake-up is on its way, and is read here.
    s.helper_waits.store(1, std::memory_order_seq_cst);
    char wake_up;
    if (nothing_to_write() && s.closed.load(std::memory_order_seq_cst) == 0) {
      const Channel::Receipt receipt = channel.Receive(&wake_up, 1, look_ms);
      if (receipt == Channel::Receipt::kClosed && nothing_to_write()) return Next::kGone;
      if (receipt != Channel::Receipt::kTimedOut) continue;
      look_ms = std::min(look_ms * 2, kLongestLookMs);
    }
    if (s.helper_waits.exchange(0, std::memory_order_seq_cst) == 0 && !channel.Receive(&wake_up, 1) &&
        nothing_to_write()) {
      return Next::kGone;
    }
  }
}

void BlockRing::MarkWritten(Channel& channel) {
  Shared& s = shared();
  s.written.fetch_add(1, std::memory_order_seq_cst);
  if (s.job_sleeps.load(std::memory_order_seq_cst) != 0 && s.job_sleeps.exchange(0, std::memory_order_seq_cst) != 0) {
    WakeUp(channel);  // unanswered only when the job has gone, which the next wait finds
  }
}

void BlockRing::Stop(Channel& channel) {
  Shared& s = shared();
  s.stopped.store(1, std::memory_order_seq_cst);
  if (s.job_sleeps.exchange(0, std::memory_order_seq_cst) != 0) WakeUp(channel);
}

}  // namespace odbc2vok::exporter
