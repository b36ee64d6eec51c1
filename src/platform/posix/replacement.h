// How ReplaceFile replaces a file, for the last words of a job, which are
// written the same way from a signal handler.
#pragma once

#include <string>

namespace odbc2vok::platform::posix {

// The file that a replacement of |path| writes: |path| with its links resolved.
std::string ReplacementTarget(const std::string& path);

// The copy beside |target| that this process writes before renaming it over
// |target|; one that a killed process left is removed by the next replacement.
std::string ReplacementCopy(const std::string& target);

}  // namespace odbc2vok::platform::posix
