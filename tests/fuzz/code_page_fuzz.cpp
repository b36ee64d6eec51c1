// The code-page conversion on any bytes between any two supported code
// pages: never more than the room, never a character cut in two (checked for
// UTF-8 output), and a replacement for every character counted once at most.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/code_page.h"

using odbc2vok::platform::TextConverter;

namespace {

constexpr int kPages[] = {437, 850, 852, 866, 874, 1250, 1251, 1252, 1253, 1254,
                          1255, 1256, 1257, 1258, 932, 936, 949, 950, 65001};
constexpr size_t kPageCount = sizeof kPages / sizeof kPages[0];

// True when |text| is whole UTF-8 characters.
bool WholeUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80                  ? 1
                          : lead >= 0xF5 || lead < 0xC2 ? 0
                          : lead >= 0xF0                ? 4
                          : lead >= 0xE0                ? 3
                                                        : 2;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int from = kPages[data[0] % kPageCount];
  const int to = kPages[data[1] % kPageCount];
  const size_t room = data[2];
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
  static std::unique_ptr<TextConverter> converters[kPageCount][kPageCount];
  auto& converter = converters[data[0] % kPageCount][data[1] % kPageCount];
  if (!converter) converter = std::make_unique<TextConverter>(from, to);
  std::string field(room, '#');
  const int64_t before = converter->Replaced();
  const size_t written = converter->ConvertInto(text, field.data(), field.size());
  if (written > room) std::abort();
  if (converter->Replaced() - before > static_cast<int64_t>(text.size())) std::abort();
  const std::string whole = converter->Convert(text);
  if (to == 65001 && (!WholeUtf8(field.substr(0, written)) || !WholeUtf8(whole))) std::abort();
  return 0;
}
