// The ring of row blocks between the job, which fills them, and its helper
// process (platform/helper_process.h), which writes their records. The job
// hands each block over and goes straight on to fill the next one; it waits
// only when every block of the ring is handed over and still unwritten, and
// is woken over the channel as soon as a block is free. The counts of blocks
// handed over and written lie in memory both processes share.
//
// The helper, faster than the fetching, is not woken for a block: with
// nothing left to write it waits on the channel a millisecond, and longer
// while nothing comes, then looks at the counts again. The job cuts that wait
// short when it closes the ring, and when it finds the ring full. A wake-up
// for every block cost the job a system call a block, and on virtual
// processors slowed its driver's fetch calls too; a helper woken for dozens
// of blocks at a time slowed the session of a server beside the job far more
// (bench/README.md).
//
// A job about to sleep says so in the shared memory, then looks at the
// counts once more: the helper's wake-up is either sent to a job that will
// read it, or read back by a job that changed its mind, so that none is lost
// and none is left over on the channel before the helper's reports of how
// its writing ended, which follow once it has stopped or the job has closed
// the ring. What the job sends the helper only cuts a wait short, and may be
// left unread at the end.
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
  // writes |rows| rows of it.
  void Hand(uint32_t block, uint64_t rows);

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
