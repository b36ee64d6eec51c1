// The ring of row blocks between the job, which fills them, and its helper
// process (platform/helper_process.h), which writes their records. The job
// hands each block over and goes straight on to fill the next one; it waits
// only when every block of the ring is handed over and still unwritten, and
// is woken over the channel as soon as a block is free. The counts of blocks
// handed over and written lie in memory both processes share.
//
// The helper, faster than the fetching, is not woken for a block where the
// driver delivers a block a call: with nothing left to write it waits on the
// channel a millisecond, twice as long after each wait in which nothing
// came, up to 32 ms, and looks at the counts again. The job cuts that wait
// short when it closes the ring, and when it finds the ring full while the
// helper waits. A wake-up for every block cost the job a system call a
// block, and on virtual processors slowed its driver's fetch calls too; a
// helper woken for dozens of blocks at a time slowed the session of a server
// beside the job far more. Where the rows come one a call (long data), the
// helper's own looks slowed the driver's calls instead, and the job wakes it
// for each block (bench/README.md).
//
// A side about to wait says so in the shared memory, then looks at the
// counts once more, and whoever wakes it takes that back first: a wake-up
// goes only to a side that said it waits, one for each wait. The helper's
// wake-up is either sent to a job that will read it, or read back by a job
// that changed its mind, so that none is left over on the channel before
// the helper's reports of how its writing ended, which follow once it has
// stopped or the job has closed the ring; the job's wake-ups reach the
// helper in the same way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/shared_memory.h"

namespace odbc2vok::platform {
class Channel;
}  // namespace odbc2vok::platform

namespace odbc2vok::exporter {

class BlockRing {
 public:
  static constexpr int kLongestLookMs = 32;

  // How a helper with nothing to write learns of the next block.
  enum class Helper {
    // It looks at the counts again after a millisecond, and after waits
    // that double up to kLongestLookMs.
    kLooks,
    // It waits until the job wakes it: for each block, at the close, and
    // when the ring is full. The bench measured that faster where the job
    // fetches its rows one a call.
    kIsWoken,
  };
  // |slots| blocks (at least two), the counts kept in memory that a helper
  // started after this constructor shares.
  explicit BlockRing(size_t slots, Helper helper = Helper::kLooks);
  BlockRing(const BlockRing&) = delete;
  BlockRing& operator=(const BlockRing&) = delete;

  // --- The job's side. Blocks are handed over in the order they are filled,
  // the k-th into slot k % |slots|; a slot may be filled again once the block
  // handed over in it is written.

  // Hands over the block just filled: |block| names it to the helper, which
  // writes |rows| rows of it. A helper that has gone is found once the ring
  // is full (AwaitRoom), or at the close.
  void Hand(uint32_t block, uint64_t rows, platform::Channel& channel);

  enum class Wait { kRoom, kStopped, kGone, kTimedOut };
  // Waits until the next block's slot is written, so that it may be filled:
  // kRoom. kStopped: the helper writes no more, and its report of why is on
  // the channel. kGone: the channel closed without that. kTimedOut: no word
  // from the helper for |timeout_ms| milliseconds.
  Wait AwaitRoom(platform::Channel& channel, int timeout_ms);

  // True once the helper writes no more (its report follows on the channel).
  bool Stopped() const;

  // No more blocks: the helper writes those handed over, then ends. False
  // when the helper has gone.
  bool Close(platform::Channel& channel);

  // --- The helper's side.

  enum class Next { kBlock, kEnd, kGone };
  // Waits for the next block handed over: kBlock, with |block| and |rows| as
  // Hand gave them. kEnd: the ring is closed and every block written. kGone:
  // the job has gone.
  Next AwaitBlock(platform::Channel& channel, uint32_t& block, uint64_t& rows);
  // The block from the last AwaitBlock is written: its slot may be filled.
  void MarkWritten(platform::Channel& channel);
  // Writes no more, before the report of why goes out: the job stops at its
  // next handover, or wakes up if it waits.
  void Stop(platform::Channel& channel);

 private:
  struct Shared;
  struct Entry;
  Shared& shared() const;
  Entry& entry(uint64_t index) const;

  platform::SharedMemory memory_;
  size_t slots_;
  Helper helper_;
};

}  // namespace odbc2vok::exporter
