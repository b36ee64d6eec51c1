// The profile functions on POSIX: our INI module over whole-file reads and
// atomic replacement.
#include "platform/files.h"
#include "common/ini_text.h"
#include "platform/profile.h"

namespace odbc2vok::platform {

bool ProfileKeyPresent(const std::string& file, const std::string& section, const std::string& key) {
  const std::string path = ProfilePath(file);
  if (!FileExists(path)) return false;
  auto text = ReadWholeFile(path);
  return text && ini::KeyPresent(*text, section, key);
}

std::vector<std::string> ProfileKeyNames(const std::string& file, const std::string& section) {
  const std::string path = ProfilePath(file);
  if (!FileExists(path)) return {};
  auto text = ReadWholeFile(path);
  return text ? ini::KeyNames(*text, section) : std::vector<std::string>();
}

std::optional<std::string> ProfileRead(const std::string& file, const std::string& section,
                                       const std::string& key) {
  auto text = ReadWholeFile(ProfilePath(file));
  if (!text) return std::nullopt;
  return ini::ReadValue(*text, section, key);
}

bool ProfileWrite(const std::string& file, const std::string& section, const ProfileValues& values) {
  const std::string path = ProfilePath(file);
  std::optional<std::string> contents = ReadWholeFile(path);
  // A file that exists but cannot be read must not be replaced by our keys.
  if (!contents && PathExists(path)) return false;
  std::string text = contents.value_or(std::string());
  for (const auto& [key, value] : values) text = ini::WriteValue(text, section, key, value);
  // One replacement for all of them: the file never holds some of the keys
  // without the others.
  return ReplaceFile(path, text);
}

}  // namespace odbc2vok::platform
