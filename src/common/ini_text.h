// The rules of profile (INI) files, applied to a file's bytes: how sections,
// keys and values are found, and how one key is written without disturbing any
// other line. A UTF-8 byte-order mark at the start of the file belongs to no
// line: reads look past it and writes keep it. No disk access here;
// setup_file.h adds that.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace odbc2vok::ini {

// Bytes the key-name list of a section may take, each name with its zero byte;
// the last byte of the block is kept for the list's closing zero.
inline constexpr size_t kKeyListBlock = 16384;
// Characters a value read as text keeps.
inline constexpr size_t kMaxValueLength = 65536;

// True when |key| is among the key names of |section| that fit the key list.
bool KeyPresent(std::string_view text, std::string_view section, std::string_view key);

// The key names of |section| that fit the key list, in file order, each as
// often as the section spells it; none when the section is missing.
std::vector<std::string> KeyNames(std::string_view text, std::string_view section);

// The value of the first matching key of the first matching section, blanks
// around it removed and one enclosing pair of matching quotes dropped, cut to
// kMaxValueLength characters; nothing when the section or key is missing.
std::optional<std::string> ReadValue(std::string_view text, std::string_view section,
                                     std::string_view key);

// Raises ProfileWriteError when |value| holds a CR or LF: the rest of it
// would stand on lines of its own, as keys or sections the writer never set.
void RequireOneLine(std::string_view key, std::string_view value);

// |text| with |key| set to |value|: the first matching key line is replaced,
// else a line is added after the section's last key line, else the section is
// appended. Every other line stays byte for byte; new lines use the file's
// line ending (LF for a file that has none). A value holding a line break is
// refused, as RequireOneLine does.
std::string WriteValue(std::string_view text, std::string_view section, std::string_view key,
                       std::string_view value);

// The lines of the first matching section after its header, without their
// line ends; none when the section is missing.
std::vector<std::string> SectionLines(std::string_view text, std::string_view section);

}  // namespace odbc2vok::ini
