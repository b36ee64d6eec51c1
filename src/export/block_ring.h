// The ring of row blocks between the job, which fills them, and its helper
// process (platform/helper_process.h), which writes their records. The job
// hands each block over and goes straight on to fill the next one; it waits
// only when every block of the ring is handed over and still unwritten. The
// helper waits only when nothing is left to write. The counts of blocks
// handed over and written lie in memory both processes share, and a wake-up
// goes over the channel only to a side that sleeps, or is about to: a
// sleeping helper is woken by the first block handed over, and a sleeping
// job as soon as a block is free. The helper, faster than the fetching,
// sleeps before most blocks and so is woken for each; that costs the job a
// wake-up a block, and spares the session of a server beside the job the
// helper's work in bursts of dozens of blocks, which slowed it far more
// (bench/README.md).
//
// Whoever goes to sleep first says so in the shared memory, then looks at the
// counts once more: a wake-up is either sent to a sleeper that will read it,
// or read back by the sleeper that changed its mind, so that no wake-up is
// lost and none is left over on the channel. The channel carries nothing else
// while the ring runs; the helper's reports of how its writing ended follow
// once it has stopped or the job has closed the ring.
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
  // |slots| blocks (at least two), the counts kept in memory that a helper
  // started after this constructor shares.
  explicit BlockRing(size_t slots);
  BlockRing(const BlockRing&) = delete;
  BlockRing& operator=(const BlockRing&) = delete;

  // --- The job's side. Blocks are handed over in the order they are filled,
  // the k-th into slot k % |slots|; a slot may be filled again once the block
  // handed over in it is written.

  // Hands over the block just filled: |block| names it to the helper, which
  // writes |rows| rows of it. False when the helper has gone.
  bool Hand(uint32_t block, uint64_t rows, platform::Channel& channel);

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
};

}  // namespace odbc2vok::exporter
