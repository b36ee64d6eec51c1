// The job's code page against the driver's encoding. What goes to the driver
// (the statement, the data source name, the credentials) is converted into
// its encoding; what comes from it (values, column names, diagnostic texts)
// into the code page. Owned by the job; the connection and the export use it
// while the job runs.
#pragma once

#include <string>
#include <string_view>

#include "platform/code_page.h"

namespace odbc2vok::source {

class DriverText {
 public:
  // REQUIRES: platform::IsSupportedCodePage(code_page).
  explicit DriverText(int code_page)
      : code_page_(code_page),
        to_driver_(code_page, platform::DriverCodePage()),
        from_driver_(platform::DriverCodePage(), code_page) {}

  int CodePage() const { return code_page_; }
  std::string ToDriver(std::string_view text) { return to_driver_.Convert(text); }
  std::string FromDriver(std::string_view text) { return from_driver_.Convert(text); }
  // Writes at most |room| bytes of |text| in the code page at |out|, never
  // part of a character; returns the bytes written.
  size_t FromDriverInto(std::string_view text, char* out, size_t room) {
    return from_driver_.ConvertInto(text, out, room);
  }
  // The same, and |taken| tells how many bytes of |text| were written.
  size_t FromDriverInto(std::string_view text, char* out, size_t room, size_t& taken) {
    return from_driver_.ConvertInto(text, out, room, taken);
  }
  // Characters of the driver's text that the code page could not hold.
  int64_t Replaced() const { return from_driver_.Replaced(); }

 private:
  int code_page_;
  platform::TextConverter to_driver_;
  platform::TextConverter from_driver_;
};

}  // namespace odbc2vok::source
