// A profile file's bytes as the INI rules (common/ini_text.h) see them. Most
// files are bytes in the caller's code page and are taken as they are. A file
// that begins with a UTF-16 byte-order mark (Notepad's "Unicode") is text:
// its lines are handled in UTF-8, the names and values that pass in and out
// are converted between UTF-8 and the caller's code page, and the file is
// written back in UTF-16 with its mark, never in a mixture of encodings.
#pragma once

#include <string>
#include <string_view>

namespace odbc2vok::platform {

class ProfileText {
 public:
  // |bytes| of the file (empty for a new one); |code_page| is the caller's.
  // REQUIRES: |code_page| is supported (platform/code_page.h).
  ProfileText(std::string_view bytes, int code_page);

  // True for a file in UTF-16.
  bool unicode() const { return form_ != Form::kBytes; }

  // The lines for the INI rules.
  const std::string& lines() const { return lines_; }
  void set_lines(std::string lines) { lines_ = std::move(lines); }

  // The caller's text (a name, a value) as the lines hold it, and back.
  std::string In(std::string_view text) const;
  std::string Out(std::string_view text) const;

  // The file's bytes for the lines, in the form the file had.
  std::string Bytes() const;

 private:
  enum class Form { kBytes, kUtf16LittleEndian, kUtf16BigEndian };
  Form form_ = Form::kBytes;
  int code_page_;
  std::string lines_;
};

}  // namespace odbc2vok::platform
