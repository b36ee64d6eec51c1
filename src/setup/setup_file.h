// The operations through which the job reads and writes its setup file and
// the fallback error file. Every call opens the file, makes its access and
// lets it go: nothing is cached, and a write has reached the disk on return.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace odbc2vok::setup {

// Reads never fail: a missing file, section or key gives the default.
bool KeyPresent(const std::string& file, const std::string& section, const std::string& key);
// The key names of |section| in file order; the first of two that match
// without regard to case is the one ReadText reads.
std::vector<std::string> KeyNames(const std::string& file, const std::string& section);
std::string ReadText(const std::string& file, const std::string& section, const std::string& key,
                     const std::string& default_text);
// A whole number in the 32-bit signed range (decimal, or hexadecimal after "$"
// or "0x", optional sign): zero is false, any other number true; any other
// text leaves the default.
bool ReadFlag(const std::string& file, const std::string& section, const std::string& key,
              bool default_flag);

// Writes raise ProfileWriteError "Unable to write to %s" with |file| as given,
// followed by ". " and the system's reason.
// A file named without a directory lands in the Windows directory. Each value
// is written as OneLine makes it: a name or message that holds a line break
// or another control character has a blank there, and never adds a line.
void WriteText(const std::string& file, const std::string& section, const std::string& key,
               const std::string& text);
// Several keys of one section, as that many WriteText calls in turn would
// write them, with the file replaced once.
void WriteTexts(const std::string& file, const std::string& section,
                const std::vector<std::pair<std::string, std::string>>& values);

// Reads and writes the setup file at |setup_path| in the job's |code_page|
// from here on: the text of a file in UTF-16 is converted to and from it.
// False, with the refusal's text, when the file holds text in UTF-8 that a
// single-byte code page would read as other characters ("Müller" as
// "MÃ¼ller").
// REQUIRES: |code_page| is supported.
bool UseCodePage(const std::string& setup_path, int code_page, std::string& refusal);

// The fallback error file, named without a directory.
inline constexpr const char* kFallbackErrorFile = "Quillex.dta";

}  // namespace odbc2vok::setup
