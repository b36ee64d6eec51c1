// Encodes and writes the records on a helper process (platform/helper_process.h)
// while this process fetches the next block of rows, so that the fetching,
// which is most of an export's work, keeps a processor to itself. The query
// fills its blocks in turn, a ring of them (export/block_ring.h), and hands
// each over without waiting; a block handed over is written before the query
// may fill it again, and memory stays the ring's whatever the result's size.
// Failures keep their order: a
// value or a write that fails on the helper stops the fetching at the next
// handover, and a failed fetch is raised once the rows handed over before it
// are written. The file receives the same bytes as when this process writes
// them itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/helper_process.h"
#include "source/read_options.h"

namespace odbc2vok::source {
class DriverText;
class Query;
}  // namespace odbc2vok::source

namespace odbc2vok::exporter {

class BlockRing;
struct RecordPlan;
class VokFileWriter;

// How the writing of every record ended, however it was done.
struct WriteOutcome {
  int64_t replaced = 0;  // characters the code page could not hold
  bool flushed = true;   // the last records reached the file
  std::string refusal;   // the system's text when they did not
  std::vector<int64_t> cuts;  // values cut to their field, per planned column
};

class HelperWriter {
 public:
  // True when a helper could run beside this process: a processor is free.
  static bool CanRun() { return platform::HelperProcess::Available(); }
  // Where the query keeps its blocks for a helper: in memory that a helper
  // started after it was taken sees, as many as the ring's memory holds.
  static source::BlockStorage Storage() { return {true, kRingBytes, kMostRingBlocks}; }
  // True when the query's rows, in blocks kept as Storage() says where
  // CanRun() said so, are worth a helper and can reach it: more than its
  // first block, and every value in the block's memory.
  static bool IsWorthStarting(const source::Query& query);

  HelperWriter();
  HelperWriter(const HelperWriter&) = delete;
  HelperWriter& operator=(const HelperWriter&) = delete;
  // Lets the helper write what it was handed, then waits for it to end.
  ~HelperWriter();

  // Starts the helper, which writes records of |plan| with |text| into
  // |file| (its copy of it); false when none could start. REQUIRES: nothing
  // is pending in |file|, and this process writes nothing to it until Finish
  // has returned.
  bool Start(const std::string& output_path, const source::Query& query, const RecordPlan& plan,
             source::DriverText& text, VokFileWriter& file);

  // Hands the rows of the query's current block over, then waits, where it
  // is still unwritten, for the block the query fills next. Raises the
  // helper's failure, and ends a helper that gives no answer within the
  // bound (ODBC2VOK_HELPER_TIMEOUT seconds, else 300).
  void Hand(const source::Query& query);

  // Waits until every block handed over is written and the records have been
  // passed on to the file; raises the helper's failure.
  WriteOutcome Finish();

 private:
  // The ring's memory. The helper, many times faster than the fetching,
  // writes each block as soon as it is woken for it, or, where it looks for
  // its blocks, a millisecond after its handover where they come fast and
  // at most some 32 ms after where they come slowly; a few slots would do
  // for that, and sixteen let the job go on fetching while a write of the
  // helper's waits. Every slot costs its pages once: faulted in, written for
  // the first time and given back at the end. A ring of 64 took 4 % longer
  // on 100,000 rows without a memo and up to 13 % with one, and no less on
  // a million (bench/README.md).
  static constexpr size_t kRingBytes = 6 * 1024 * 1024;
  static constexpr size_t kMostRingBlocks = 16;

  // Where the query waits for its server between blocks, the helper is held
  // to this process's processor once the blocks handed over show it: it then
  // writes in the time that processor would idle (bench/README.md).
  void Place();

  void AwaitReport();
  [[noreturn]] void TimedOut();
  [[noreturn]] void Fail(std::exception_ptr failure);

  platform::HelperProcess process_;
  std::unique_ptr<BlockRing> ring_;
  std::string output_path_;
  int timeout_ms_ = 0;
  bool started_ = false;
  bool finished_ = false;
  bool placing_ = false;
  uint64_t handed_ = 0;
  std::chrono::steady_clock::time_point placement_wall_;
  platform::HelperProcess::Times placement_times_;
  WriteOutcome outcome_;
  std::exception_ptr failure_;
};

}  // namespace odbc2vok::exporter
