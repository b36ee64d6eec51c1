// Text in Windows code pages: which ones a job may name, and a converter from
// one to another built on the platform's own tables (iconv on Linux,
// MultiByteToWideChar / WideCharToMultiByte on Windows). The driver's side of
// every conversion is kDriverCodePage(): the encoding in which the driver
// manager's ANSI calls take and give text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace odbc2vok::platform {

inline constexpr int kUtf8CodePage = 65001;

// 437, 850, 852, 866, 874, 1250 to 1258, 932, 936, 949, 950 and 65001.
bool IsSupportedCodePage(int code_page);

// The code page of a job that names none: the system ANSI code page on
// Windows, 1252 elsewhere.
int DefaultCodePage();

// UTF-8 on Linux (what the drivers deliver there), the system ANSI code page
// on Windows.
int DriverCodePage();

// The most bytes one character takes: 4 in 65001, 2 in the double-byte code
// pages (932, 936, 949, 950), 1 in the others.
int MaxCharacterBytes(int code_page);

// True when every byte of |text| is below 0x80: such text reads the same in
// every supported code page, so it needs no conversion.
inline bool IsAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  uint64_t seen = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    seen |= word;
  }
  for (; n > 0; ++p, --n) seen |= static_cast<unsigned char>(*p);
  return (seen & 0x8080808080808080ULL) == 0;
}

// The UTF-8 character at |text| (|left| bytes available): its length when it
// is a whole, well-formed one (no overlong form, no surrogate, nothing past
// U+10FFFF), else 0 with |span| the bytes of the longest start of one (at
// least 1), which counts as one invalid sequence.
size_t Utf8Character(const unsigned char* text, size_t left, size_t& span);

// Converts text from one supported code page into another. Every character
// the target cannot hold becomes one '?' (no best-fit look-alikes), and so
// does every invalid byte sequence of the source; Replaced() counts them.
// Not for concurrent use.
class TextConverter {
 public:
  // REQUIRES: both code pages are supported.
  TextConverter(int from_code_page, int to_code_page);
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;
  ~TextConverter();

  std::string Convert(std::string_view text);
  // Writes as much of |text| as fits into |room| bytes at |out|, never part
  // of a character, and returns the bytes written. Inline, since every text
  // value of an export passes here and nearly all of them are ASCII.
  size_t ConvertInto(std::string_view text, char* out, size_t room) {
    size_t taken;
    return ConvertInto(text, out, room, taken);
  }
  // The same, and |taken| tells how many bytes of |text| were written: all of
  // them, or fewer where the room ran out.
  size_t ConvertInto(std::string_view text, char* out, size_t room, size_t& taken) {
    // Only the bytes that can reach the field matter: when they are ASCII
    // they are the same bytes in every supported code page, one a character,
    // and whatever follows them is cut off anyway (a memo keeps 10 of its
    // hundreds).
    const size_t length = text.size() < room ? text.size() : room;
    if (IsAscii(text.substr(0, length))) {
      if (length > 0) std::memcpy(out, text.data(), length);  // a NULL's view may have no data at all
      taken = length;
      return length;
    }
    return ConvertNative(text, out, room, taken);
  }
  // Characters replaced by '?' so far.
  int64_t Replaced() const { return replaced_; }

 private:
  size_t ConvertNative(std::string_view text, char* out, size_t room, size_t& taken);

  struct Native;
  std::unique_ptr<Native> native_;
  int from_;
  int to_;
  int64_t replaced_ = 0;
};

}  // namespace odbc2vok::platform
