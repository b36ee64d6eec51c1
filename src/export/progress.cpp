#include "export/progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/terminal.h"

namespace odbc2vok::exporter {

namespace {

// A quarter of a second: often enough to watch, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kInterval{250};

}  // namespace

Progress::Progress()
    : shown_on_terminal_(platform::ErrorStreamIsTerminal()), start_(Clock::now()), next_(start_ + kInterval) {}

Progress::~Progress() {
  if (line_length_ == 0) return;
  platform::WriteToErrorStream("\r" + std::string(line_length_, ' ') + "\r");
}

void Progress::Update(int64_t rows, int64_t bytes) {
  if (!shown_on_terminal_) return;
  const Clock::time_point now = Clock::now();
  if (now < next_) return;
  next_ = now + kInterval;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  char line[128];
  const int length = std::snprintf(line, sizeof line, "odbc2vok: %lld rows, %.0f rows/s, %lld bytes",
                                   static_cast<long long>(rows), seconds > 0 ? static_cast<double>(rows) / seconds : 0.0,
                                   static_cast<long long>(bytes));
  if (length <= 0) return;
  const size_t shown = static_cast<size_t>(length);
  // Blanks over the end of a longer line before.
  std::string text = "\r" + std::string(line, shown);
  if (line_length_ > shown) text += std::string(line_length_ - shown, ' ');
  platform::WriteToErrorStream(text);
  line_length_ = std::max(line_length_, shown);
}

}  // namespace odbc2vok::exporter
