// The profile functions: key-presence test, reading and writing one value of
// an INI file. A file named without a directory lives in the Windows
// directory. Each call opens the file, makes its access and lets it go.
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

// Keys of one section and their values, written in this order.
using ProfileValues = std::vector<std::pair<std::string, std::string>>;

// Writes the values as that many single writes in turn would; false when the
// platform refuses one, and the later ones are not written.
bool ProfileWrite(const std::string& file, const std::string& section, const ProfileValues& values);

}  // namespace odbc2vok::platform
