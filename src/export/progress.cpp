#include "export/progress.h"

#include "platform/terminal.h"

namespace odbc2vok::exporter {

namespace {

// A quarter of a second: often enough to watch, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kInterval{250};

}  // namespace

std::string Grouped(uint64_t number) {
  std::string digits = std::to_string(number);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

Progress::Progress()
    : shown_on_terminal_(platform::ErrorStreamIsTerminal()), start_(Clock::now()), next_(start_ + kInterval) {}

Progress::~Progress() {
  if (shown_) platform::WriteToErrorStream(platform::LineClearing());
}

void Progress::Update(int64_t rows, int64_t bytes) {
  if (!shown_on_terminal_) return;
  const Clock::time_point now = Clock::now();
  if (now < next_) return;
  next_ = now + kInterval;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(rows) / seconds : 0.0;
  // The whole line in one write, the old one blanked first: a shorter line
  // leaves nothing of the one before.
  platform::WriteToErrorStream(std::string(platform::LineClearing()) + "odbc2vok: " +
                               Grouped(static_cast<uint64_t>(rows)) + " rows, " +
                               Grouped(static_cast<uint64_t>(rate + 0.5)) + " rows/s, " +
                               Grouped(static_cast<uint64_t>(bytes)) + " bytes");
  shown_ = true;
}

}  // namespace odbc2vok::exporter
