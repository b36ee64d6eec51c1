// The profile functions: key-presence test, reading and writing one value of
// an INI file. A file named without a directory lives in the Windows
// directory. Each call opens the file, makes its access and lets it go. A
// file in UTF-16 (with its byte-order mark) is read and written in UTF-16;
// its names and values pass in and out in the profile code page.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace odbc2vok::platform {

// Where the profile functions look for |file|: a name without a directory is
// in the Windows directory.
inline std::string ProfilePath(const std::string& file) {
  if (file.find_first_of(kDirectoryDelimiters) != std::string::npos) return file;
  return WindowsDirectory() + kPathDelimiter + file;
}

// True when |key| is among the names of |section| that the profile functions
// list into their 16,384-byte block; false when the file does not exist.
bool ProfileKeyPresent(const std::string& file, const std::string& section, const std::string& key);

// The key names of |section| as that block lists them, in file order; none
// when the file or section does not exist.
std::vector<std::string> ProfileKeyNames(const std::string& file, const std::string& section);

// The value as the profile functions return it (65,536 characters at most),
// or nothing when the file, section or key is missing.
std::optional<std::string> ProfileRead(const std::string& file, const std::string& section,
                                       const std::string& key);

// The code page of the text the profile functions take and give: the job's,
// once it is known; the platform's default until then. It matters only for
// a file in UTF-16. On Windows the platform's reads give such text in the
// system's code page, and writes keep to it too.
void SetProfileCodePage(int code_page);
int ProfileCodePage();

// The lines of the first section named |section|, after its header, as they
// stand (without their line ends, comments and blank lines included); none
// when the file or the section is missing.
std::vector<std::string> ProfileSectionLines(const std::string& file, const std::string& section);

// Keys of one section and their values, written in this order.
using ProfileValues = std::vector<std::pair<std::string, std::string>>;

// The complete new bytes of |file| with the values written as that many
// single writes in turn would leave it, in the file's own encoding; nothing
// is written. Nothing, with the system's |reason| where asked for, when the
// file exists but cannot be read (it must not be replaced by our keys alone).
std::optional<std::string> ProfileRender(const std::string& file, const std::string& section,
                                         const ProfileValues& values, std::string* reason = nullptr);

// ProfileRender, then ReplaceFile (platform/files.h) of ProfilePath(|file|):
// the file never holds some of the keys without the others. False, with
// the system's |reason|, when the platform refuses.
bool ProfileWrite(const std::string& file, const std::string& section, const ProfileValues& values,
                  std::string& reason);

}  // namespace odbc2vok::platform
