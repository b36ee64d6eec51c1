// The profile functions: key-presence test, reading and writing one value of
// an INI file. A file named without a directory lives in the Windows
// directory. Each call opens the file, makes its one access and lets it go.
#pragma once

#include <optional>
#include <string>

namespace odbc2vok::platform {

// True when |key| is among the names of |section| that the profile functions
// list into their 16,384-byte block; false when the file does not exist.
bool ProfileKeyPresent(const std::string& file, const std::string& section, const std::string& key);

// The value as the profile functions return it (65,536 characters at most),
// or nothing when the file, section or key is missing.
std::optional<std::string> ProfileRead(const std::string& file, const std::string& section,
                                       const std::string& key);

// Writes the value; false when the platform refuses.
bool ProfileWrite(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value);

}  // namespace odbc2vok::platform
