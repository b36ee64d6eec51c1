// A sign of life for a person watching a long export on a terminal: one line
// on standard error with the rows written, the rows per second and the bytes
// written, updated at most four times a second and cleared at the end.
// Nothing at all without a terminal, so calling programs see no change.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace odbc2vok::exporter {

class Progress {
 public:
  Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Clears the line, however the export ends.
  ~Progress();

  // The export has written |rows| records, |bytes| bytes in all. Cheap
  // between updates of the line: a look at the clock.
  void Update(int64_t rows, int64_t bytes);

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_on_terminal_ = false;
  Clock::time_point start_;
  Clock::time_point next_;
  size_t line_length_ = 0;  // of the line on the terminal now
};

}  // namespace odbc2vok::exporter
