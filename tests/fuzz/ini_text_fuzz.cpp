// The INI text module on any bytes: reading and writing never crash, a value
// written reads back as the reader presents it, and a write leaves the other
// keys' values as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/ini_text.h"
#include "setup/command_line.h"

using namespace odbc2vok;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first bytes choose the section, key and value; the rest is the file.
  const size_t a = input.find('\x01');
  const size_t b = a == std::string_view::npos ? a : input.find('\x01', a + 1);
  const size_t c = b == std::string_view::npos ? b : input.find('\x01', b + 1);
  if (c == std::string_view::npos) return 0;
  const std::string_view section = input.substr(0, a);
  const std::string_view key = input.substr(a + 1, b - a - 1);
  const std::string_view value = input.substr(b + 1, c - b - 1);
  const std::string_view text = input.substr(c + 1);

  ini::KeyPresent(text, section, key);
  const auto other_before = ini::ReadValue(text, "other", "kept");
  ini::ReadValue(text, section, key);

  // The setup file's own rules for names and values: no line breaks, no
  // brackets or "=" in names, no blanks around them.
  auto plain = [](std::string_view s) {
    return !s.empty() && s.find_first_of("\r\n[]=;\x01") == std::string_view::npos &&
           setup::Trim(s) == std::string(s);
  };
  if (!plain(section) || !plain(key) || value.find_first_of("\r\n") != std::string_view::npos) return 0;
  std::string lower(section);
  for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  if (lower == "other") return 0;
  const std::string written = ini::WriteValue(text, section, key, value);
  const auto read_back = ini::ReadValue(written, section, key);
  // Blanks around a value are spaces and tabs.
  std::string expected(value);
  while (!expected.empty() && (expected.front() == ' ' || expected.front() == '\t')) expected.erase(0, 1);
  while (!expected.empty() && (expected.back() == ' ' || expected.back() == '\t')) expected.pop_back();
  if (expected.size() >= 2 && (expected.front() == '"' || expected.front() == '\'') &&
      expected.back() == expected.front()) {
    expected = expected.substr(1, expected.size() - 2);
  }
  if (expected.size() > ini::kMaxValueLength) expected.resize(ini::kMaxValueLength);
  if (!read_back || *read_back != expected) std::abort();
  if (ini::ReadValue(written, "other", "kept") != other_before) std::abort();
  return 0;
}
