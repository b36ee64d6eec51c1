#include "export/helper_writer.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "common/convert.h"
#include "common/exceptions.h"
#include "export/block_ring.h"
#include "export/record_writer.h"
#include "export/vok_file_writer.h"
#include "platform/files.h"
#include "source/driver_text.h"
#include "source/query.h"

namespace odbc2vok::exporter {

using platform::Channel;
using source::RowBlock;

namespace {

// How long the job waits for the helper's answer: longer than the slowest
// write of a block's records (a few MB) to a slow disk. ODBC2VOK_HELPER_TIMEOUT
// sets it in seconds.
constexpr int kDefaultTimeoutSeconds = 300;

int TimeoutMs() {
  int32_t seconds = kDefaultTimeoutSeconds;
  const std::string setting = platform::Environment("ODBC2VOK_HELPER_TIMEOUT");
  if (!setting.empty() && (!TryStrToInt(setting, seconds) || seconds <= 0 || seconds > 86400)) {
    seconds = kDefaultTimeoutSeconds;
  }
  return seconds * 1000;
}

// Whether the helper works best on the job's processor, held there: where
// the job waits for its server at each block, and the two together leave
// that processor idle part of the time (bench/README.md). Measured from the
// 16th handover to the 64th, a few tens of milliseconds on every server
// measured, not from the first, while the helper starts and the job writes
// its pages for the first time since the copy. There the job waited 24
// times or more on PostgreSQL, whose cursor fetches a thousand rows a round
// trip, and never on SQLite or MariaDB, whose fetch is the processor's own
// work; such a job on a busy machine is taken off its processor without
// waiting, and leaves the helper free too. The time it spends waiting for a
// processor there counts in neither processor time, so the helper of a job
// that does wait for its server is held on a busy machine as well, as
// measured to pay.
constexpr uint64_t kPlacementFrom = 16;
constexpr uint64_t kPlacementTo = 64;
constexpr int64_t kPlacementWaits = (kPlacementTo - kPlacementFrom) / 4;

// From the helper, once the ring has closed or it has stopped: the end of the
// writing or a failure, each followed by |text_size| bytes of text; the end
// then by the count of cut values of each planned column (int64 each).
struct Report {
  enum Kind : uint32_t { kFinished = 1, kFailed };
  Kind kind;
  uint32_t flag;      // kFinished: the records reached the file; kFailed: in the driver's encoding
  int64_t replaced;   // kFinished
  uint64_t text_size; // kFinished: the system's refusal; kFailed: the failure's message
};

bool SendReport(Channel& channel, Report::Kind kind, bool flag, int64_t replaced, const std::string& text) {
  const Report report{kind, flag ? 1u : 0u, replaced, text.size()};
  return channel.Send(&report, sizeof report) && channel.Send(text.data(), text.size());
}

// The helper's work: each block as it comes, then the end. It finds a block
// in its own copy of the query, over the same shared memory; the rows come
// from the ring, since that copy still counts the rows it had when the
// helper started.
void WriteHandedBlocks(Channel& channel, BlockRing& ring, const source::Query& query, const RecordPlan& plan,
                       source::DriverText& text, VokFileWriter& file) {
  std::vector<int64_t> cuts;
  {
    RecordWriter writer(plan, query, text, file);
    uint32_t block = 0;
    uint64_t rows = 0;
    for (;;) {
      const BlockRing::Next next = ring.AwaitBlock(channel, block, rows);
      if (next == BlockRing::Next::kGone) return;  // the starter has gone
      if (next == BlockRing::Next::kEnd) break;
      try {
        writer.WriteRows(query.Block(block), rows);
      } catch (const std::exception& failure) {
        // The records before the failing one reach the file, as they do when
        // the job writes alone; a refusal of them goes unreported behind the
        // failure.
        file.Flush();
        ring.Stop(channel);
        SendReport(channel, Report::kFailed, EncodingOf(failure) == TextEncoding::kDriver, 0, failure.what());
        return;
      }
      ring.MarkWritten(channel);
    }
    cuts = writer.Cuts();
  }
  const bool flushed = file.Flush();
  if (SendReport(channel, Report::kFinished, flushed, text.Replaced(), flushed ? std::string() : file.Refusal())) {
    channel.Send(cuts.data(), cuts.size() * sizeof(int64_t));
  }
}

}  // namespace

bool HelperWriter::IsWorthStarting(const source::Query& query) {
  if (query.Eof()) return false;
  const RowBlock& first = query.CurrentBlock();
  return !first.end && !first.failure && first.InItsMemory();
}

HelperWriter::HelperWriter() = default;

HelperWriter::~HelperWriter() {
  if (!started_ || finished_ || failure_) return;
  try {
    Finish();
  } catch (const std::exception&) {
    // A failure is already on its way out, and took the place of this one.
  }
}

bool HelperWriter::Start(const std::string& output_path, const source::Query& query, const RecordPlan& plan,
                         source::DriverText& text, VokFileWriter& file) {
  output_path_ = output_path;
  timeout_ms_ = TimeoutMs();
  outcome_.cuts.assign(plan.columns.size(), 0);
  ring_ = std::make_unique<BlockRing>(
      query.BlockCount(), query.FetchesBlocks() ? BlockRing::Helper::kLooks : BlockRing::Helper::kIsWoken);
  BlockRing& ring = *ring_;
  // A helper woken for each block, where rows come one a call, measured no
  // better held to a processor.
  placing_ = query.FetchesBlocks();
  started_ = process_.Start(
      [&](Channel& channel) { WriteHandedBlocks(channel, ring, query, plan, text, file); }, file.Handle());
  return started_;
}

void HelperWriter::Hand(const source::Query& query) {
  if (failure_) std::rethrow_exception(failure_);
  Channel& channel = process_.channel();
  // A helper that has stopped sends what ended it: its report, or else the
  // end of the channel, raises that.
  if (ring_->Stopped()) {
    for (;;) AwaitReport();
  }
  if (placing_) Place();
  ring_->Hand(static_cast<uint32_t>(query.CurrentBlockIndex()), query.CurrentBlock().rows, channel);
  switch (ring_->AwaitRoom(channel, timeout_ms_)) {
    case BlockRing::Wait::kRoom:
      return;
    case BlockRing::Wait::kTimedOut:
      TimedOut();
    case BlockRing::Wait::kStopped:
    case BlockRing::Wait::kGone:
      for (;;) AwaitReport();
  }
}

void HelperWriter::Place() {
  ++handed_;
  if (handed_ == kPlacementFrom) {
    placement_wall_ = std::chrono::steady_clock::now();
    placement_times_ = process_.ProcessorTimes();
    return;
  }
  if (handed_ < kPlacementTo) return;
  placing_ = false;
  const platform::HelperProcess::Times times = process_.ProcessorTimes();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - placement_wall_).count();
  const double busy = (times.own_seconds - placement_times_.own_seconds) +
                      (times.helper_seconds - placement_times_.helper_seconds);
  // A helper that would not fit beside the job, the slower of the two
  // (writing many values that need converting, say), stays free.
  if (times.known && placement_times_.known && times.own_waits - placement_times_.own_waits >= kPlacementWaits &&
      busy < wall) {
    process_.ShareThisProcessor();
  }
}

WriteOutcome HelperWriter::Finish() {
  if (failure_) std::rethrow_exception(failure_);
  if (!finished_) {
    // Whether or not the end reaches the helper, its reports tell how it ended.
    ring_->Close(process_.channel());
    while (!finished_) AwaitReport();
  }
  return outcome_;
}

void HelperWriter::AwaitReport() {
  Channel& channel = process_.channel();
  Report report;
  std::string text;
  Channel::Receipt receipt = channel.Receive(&report, sizeof report, timeout_ms_);
  if (receipt == Channel::Receipt::kReceived && report.text_size > 0) {
    text.resize(report.text_size);
    receipt = channel.Receive(text.data(), text.size(), timeout_ms_);
  }
  if (receipt == Channel::Receipt::kReceived && report.kind == Report::kFinished && !outcome_.cuts.empty()) {
    receipt = channel.Receive(outcome_.cuts.data(), outcome_.cuts.size() * sizeof(int64_t), timeout_ms_);
  }
  if (receipt == Channel::Receipt::kTimedOut) TimedOut();
  if (receipt != Channel::Receipt::kReceived) {
    Fail(std::make_exception_ptr(
        Exception("The helper process writing file \"" + platform::FullPath(output_path_) + "\" ended unexpectedly")));
  }
  switch (report.kind) {
    case Report::kFinished:
      finished_ = true;
      outcome_.replaced = report.replaced;
      outcome_.flushed = report.flag != 0;
      outcome_.refusal = text;
      return;
    case Report::kFailed:
      Fail(std::make_exception_ptr(
          Exception(text, report.flag != 0 ? TextEncoding::kDriver : TextEncoding::kJob)));
  }
  Fail(std::make_exception_ptr(Exception("The helper process writing file \"" +
                                         platform::FullPath(output_path_) + "\" sent an unknown report")));
}

void HelperWriter::TimedOut() {
  // Alive but silent, it would hold the job for ever.
  process_.Kill();
  Fail(std::make_exception_ptr(Exception("The helper process writing file \"" + platform::FullPath(output_path_) +
                                         "\" gave no answer for " + std::to_string(timeout_ms_ / 1000) +
                                         " seconds and was ended")));
}

void HelperWriter::Fail(std::exception_ptr failure) {
  failure_ = failure;
  std::rethrow_exception(failure);
}

}  // namespace odbc2vok::exporter
