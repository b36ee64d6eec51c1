// The profile functions on POSIX: our INI module over whole-file reads.
#include "platform/profile.h"

#include "common/ini_text.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/profile_text.h"

namespace odbc2vok::platform {

namespace {

int profile_code_page = DefaultCodePage();

}  // namespace

void SetProfileCodePage(int code_page) { profile_code_page = code_page; }
int ProfileCodePage() { return profile_code_page; }

bool ProfileKeyPresent(const std::string& file, const std::string& section, const std::string& key) {
  const std::string path = ProfilePath(file);
  if (!FileExists(path)) return false;
  auto bytes = ReadWholeFile(path);
  if (!bytes) return false;
  const ProfileText text(*bytes, profile_code_page);
  return ini::KeyPresent(text.lines(), text.In(section), text.In(key));
}

std::vector<std::string> ProfileKeyNames(const std::string& file, const std::string& section) {
  const std::string path = ProfilePath(file);
  if (!FileExists(path)) return {};
  auto text = ReadWholeFile(path);
  return text ? ini::KeyNames(*text, section) : std::vector<std::string>();
}

std::optional<std::string> ProfileRead(const std::string& file, const std::string& section,
                                       const std::string& key) {
  auto bytes = ReadWholeFile(ProfilePath(file));
  if (!bytes) return std::nullopt;
  const ProfileText text(*bytes, profile_code_page);
  auto value = ini::ReadValue(text.lines(), text.In(section), text.In(key));
  if (!value) return std::nullopt;
  return text.Out(*value);
}

// One replacement for all the values: the file never holds some of the keys
// without the others, and a stop's last words, made ahead by ProfileRender,
// are the same bytes.
bool ProfileWrite(const std::string& file, const std::string& section, const ProfileValues& values,
                  std::string& reason) {
  const std::optional<std::string> bytes = ProfileRender(file, section, values, &reason);
  return bytes && ReplaceFile(ProfilePath(file), *bytes, reason);
}

}  // namespace odbc2vok::platform
