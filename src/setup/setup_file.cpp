/*
 * Wraps the platform's profile functions with defaults for reads and an exception for failed
 * writes. The reads and writes share the code page that UseCodePage sets, so it has to run before
 * texts that depend on the job's code page are read.
 */
#include "setup/setup_file.h"

#include "common/convert.h"
#include "common/exceptions.h"
#include "common/text.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/profile_text.h"

namespace odbc2vok::setup {

namespace {

// True when |bytes| hold at least one character of several bytes in UTF-8
// and nothing that is not UTF-8: text no single-byte code page was used to
// write (its accented letters would stand alone, not in such pairs).
bool WrittenInUtf8(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) bytes.remove_prefix(kByteOrderMark.size());
  // With the mark removed, a file that is otherwise plain ASCII ends here as false: it reads the
  // same in a single-byte code page.
  if (platform::IsAscii(bytes)) return false;
  const auto* text = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t at = 0; at < bytes.size();) {
    size_t span = 0;
    const size_t length = platform::Utf8Character(text + at, bytes.size() - at, span);
    // One bad sequence decides the whole file. "Müller" in code page 1252 has the lone byte FC and
    // fails, while in UTF-8 it has the pair C3 BC and passes.
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace

bool KeyPresent(const std::string& file, const std::string& section, const std::string& key) {
  return platform::ProfileKeyPresent(file, section, key);
}

std::vector<std::string> KeyNames(const std::string& file, const std::string& section) {
  return platform::ProfileKeyNames(file, section);
}

std::string ReadText(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& default_text) {
  if (!KeyPresent(file, section, key)) return default_text;
  // The file is opened anew for this read, so a key seen by the check above may be gone by now;
  // the default covers that.
  return platform::ProfileRead(file, section, key).value_or(default_text);
}

bool ReadFlag(const std::string& file, const std::string& section, const std::string& key,
              bool default_flag) {
  if (!KeyPresent(file, section, key)) return default_flag;
  int32_t number;
  auto text = platform::ProfileRead(file, section, key);
  // |number| has no value until TryStrToInt succeeds, so the tests must stay in this order.
  if (!text || !TryStrToInt(*text, number)) return default_flag;
  return number != 0;
}

void WriteTexts(const std::string& file, const std::string& section,
                const std::vector<std::pair<std::string, std::string>>& values) {
  platform::ProfileValues lines;
  // Values are made single lines before the write, so a line break in one cannot start a new key
  // or section.
  for (const auto& [key, value] : values) lines.emplace_back(key, OneLine(value));
  std::string reason;
  if (!platform::ProfileWrite(file, section, lines, reason)) {
    throw ProfileWriteError("Unable to write to " + file + (reason.empty() ? "" : ". " + reason));
  }
}

void WriteText(const std::string& file, const std::string& section, const std::string& key,
               const std::string& text) {
  WriteTexts(file, section, {{key, text}});
}

bool UseCodePage(const std::string& setup_path, int code_page, std::string& refusal) {
  // Set before the checks, and it stays set when the file is refused.
  platform::SetProfileCodePage(code_page);
  if (platform::MaxCharacterBytes(code_page) > 1) return true;
  const std::optional<std::string> bytes = platform::ReadWholeFile(platform::ProfilePath(setup_path));
  // A file that cannot be read is no refusal, since later reads give their defaults. UTF-16 is
  // ruled out before the UTF-8 test because its text is converted anyway.
  if (!bytes || platform::ProfileText(*bytes, code_page).unicode() || !WrittenInUtf8(*bytes)) return true;
  const std::string number = std::to_string(code_page);
  refusal = "The setup file is written in UTF-8 but the job's code page is " + number +
            "; set CodePage=65001 in [setup] or save the file in code page " + number;
  return false;
}

}  // namespace odbc2vok::setup
