// A sign of life for a person watching a long export on a terminal: one line
// on standard error with the rows written, the rows per second and the bytes
// written, updated at most four times a second and cleared at the end.
// Nothing at all without a terminal, so calling programs see no change.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace odbc2vok::exporter {

// 134128 as "134,128": counts of rows and bytes read at a glance, the same in
// the progress line and in the summary at the end.
std::string Grouped(uint64_t number);

class Progress {
 public:
  Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Clears the line, however the export ends. A report at the end clears it
  // too (platform::LineClearing), where a process of the job ended before
  // its line was cleared.
  ~Progress();

  // The export has written |rows| records, |bytes| bytes in all. Cheap
  // between updates of the line: a look at the clock.
  void Update(int64_t rows, int64_t bytes);

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_on_terminal_ = false;
  bool shown_ = false;  // a line is on the terminal now
  Clock::time_point start_;
  Clock::time_point next_;
};

}  // namespace odbc2vok::exporter
