// The profile functions on Windows: the platform's own for reading.
#include "platform/profile.h"

#include <windows.h>

#include <vector>

#include "common/ini_text.h"
#include "common/text.h"
#include "platform/code_page.h"
#include "platform/files.h"

namespace odbc2vok::platform {

namespace {

constexpr DWORD kKeyListBlock = 16384;
constexpr DWORD kValueBuffer = 65537;

}  // namespace

bool ProfileKeyPresent(const std::string& file, const std::string& section, const std::string& key) {
  for (const std::string& name : ProfileKeyNames(file, section)) {
    if (SameText(name, key)) return true;
  }
  return false;
}

std::vector<std::string> ProfileKeyNames(const std::string& file, const std::string& section) {
  std::vector<std::string> listed;
  if (!FileExists(ProfilePath(file))) return listed;
  std::vector<char> names(kKeyListBlock, '\0');
  DWORD n = GetPrivateProfileStringA(section.c_str(), nullptr, "", names.data(), kKeyListBlock, file.c_str());
  for (DWORD at = 0; at < n && names[at] != '\0';) {
    std::string_view name(names.data() + at);
    if (at + name.size() >= n) break;  // cut by the end of the block
    listed.emplace_back(name);
    at += static_cast<DWORD>(name.size()) + 1;
  }
  return listed;
}

std::optional<std::string> ProfileRead(const std::string& file, const std::string& section,
                                       const std::string& key) {
  // A default no value can hold tells a missing key from an empty one.
  static constexpr char kAbsent[] = "\x01";
  std::vector<char> value(kValueBuffer, '\0');
  DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), kAbsent, value.data(), kValueBuffer, file.c_str());
  std::string text(value.data(), n);
  if (text == kAbsent) return std::nullopt;
  return text;
}

// The platform's reads give a UTF-16 file's text in the system's code page:
// the writes keep to the same one, whatever the job's.
void SetProfileCodePage(int) {}
int ProfileCodePage() { return DefaultCodePage(); }

// The platform's own writes, which keep a file's encoding (UTF-16 too) and
// line ends as callers on Windows have always found them.
bool ProfileWrite(const std::string& file, const std::string& section, const ProfileValues& values,
                  std::string& reason) {
  for (const auto& [key, value] : values) ini::RequireOneLine(key, value);
  for (const auto& [key, value] : values) {
    if (WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) == 0) {
      reason = ErrorText(static_cast<int>(GetLastError()));
      return false;
    }
  }
  return true;
}

}  // namespace odbc2vok::platform
