#include "setup/setup_file.h"

#include <optional>

#include "platform/convert.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "setup/ini_text.h"

namespace odbc2vok::setup {

namespace {

// Profile files named without a directory live in the Windows directory.
std::string ProfilePath(const std::string& file) {
  if (file.find_first_of(platform::kDirectoryDelimiters) != std::string::npos) return file;
  return platform::WindowsDirectory() + platform::kPathDelimiter + file;
}

std::optional<std::string> Contents(const std::string& file) {
  return platform::ReadWholeFile(ProfilePath(file));
}

}  // namespace

bool KeyPresent(const std::string& file, const std::string& section, const std::string& key) {
  if (!platform::FileExists(ProfilePath(file))) return false;
  auto text = Contents(file);
  return text && ini::KeyPresent(*text, section, key);
}

std::string ReadText(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& default_text) {
  if (!KeyPresent(file, section, key)) return default_text;
  auto text = Contents(file);
  if (!text) return default_text;
  return ini::ReadValue(*text, section, key).value_or(default_text);
}

bool ReadFlag(const std::string& file, const std::string& section, const std::string& key,
              bool default_flag) {
  if (!KeyPresent(file, section, key)) return default_flag;
  int32_t number;
  if (!TryStrToInt(ReadText(file, section, key, std::string()), number)) return default_flag;
  return number != 0;
}

void WriteText(const std::string& file, const std::string& section, const std::string& key,
               const std::string& text) {
  const std::string path = ProfilePath(file);
  std::optional<std::string> contents = platform::ReadWholeFile(path);
  // A file that exists but cannot be read must not be replaced by one key.
  bool ok = contents.has_value() || !platform::PathExists(path);
  if (ok) {
    ok = platform::ReplaceFile(path, ini::WriteValue(contents.value_or(std::string()), section,
                                                     key, text));
  }
  if (!ok) {
    throw EIniFileException("Unable to write to " + file);
  }
}

void WriteNumber(const std::string& file, const std::string& section, const std::string& key,
                 int32_t number) {
  WriteText(file, section, key, std::to_string(number));
}

}  // namespace odbc2vok::setup
