// What the profile functions do alike on every platform: the lines of a
// section, and the new bytes of a write made ahead of it.
#include "common/ini_text.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "platform/profile_text.h"

namespace odbc2vok::platform {

std::vector<std::string> ProfileSectionLines(const std::string& file, const std::string& section) {
  auto bytes = ReadWholeFile(ProfilePath(file));
  if (!bytes) return {};
  const ProfileText text(*bytes, ProfileCodePage());
  std::vector<std::string> lines = ini::SectionLines(text.lines(), text.In(section));
  for (std::string& line : lines) line = text.Out(line);
  return lines;
}

std::optional<std::string> ProfileRender(const std::string& file, const std::string& section,
                                         const ProfileValues& values, std::string* reason) {
  const std::string path = ProfilePath(file);
  std::string why;
  std::optional<std::string> contents = ReadWholeFile(path, why);
  if (!contents && PathExists(path)) {
    if (reason != nullptr) *reason = why;
    return std::nullopt;
  }
  ProfileText text(contents.value_or(std::string()), ProfileCodePage());
  std::string lines = text.lines();
  for (const auto& [key, value] : values) {
    lines = ini::WriteValue(lines, text.In(section), text.In(key), text.In(value));
  }
  text.set_lines(std::move(lines));
  return text.Bytes();
}

}  // namespace odbc2vok::platform
