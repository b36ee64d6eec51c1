// Code pages through the platform's converters, one character at a time by
// way of UTF-16, so that each character the target lacks is counted and
// becomes exactly one '?'. Only text with bytes of 0x80 and above comes
// here; the rest is copied as it is.
#include <windows.h>

#include <cstring>

#include "platform/code_page.h"

namespace odbc2vok::platform {

namespace {

// The bytes of the character at |text|: a whole UTF-8 character, or the
// longest start of one; two for a lead byte of a double-byte code page.
size_t CharacterSpan(int code_page, const char* text, size_t left) {
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  if (code_page == kUtf8CodePage) {
    size_t span = 1;
    const size_t length = Utf8Character(reinterpret_cast<const unsigned char*>(text), left, span);
    return length > 0 ? length : span;
  }
  if (MaxCharacterBytes(code_page) == 2 && left >= 2 && IsDBCSLeadByteEx(static_cast<UINT>(code_page), lead)) {
    return 2;
  }
  return 1;
}

}  // namespace

struct TextConverter::Native {};

int DefaultCodePage() { return static_cast<int>(GetACP()); }

int DriverCodePage() { return static_cast<int>(GetACP()); }

TextConverter::TextConverter(int from_code_page, int to_code_page)
    : native_(std::make_unique<Native>()), from_(from_code_page), to_(to_code_page) {}

TextConverter::~TextConverter() = default;

size_t TextConverter::ConvertNative(std::string_view text, char* out, size_t room, size_t& taken) {
  const bool to_utf8 = to_ == kUtf8CodePage;
  size_t written = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t span = CharacterSpan(from_, text.data() + at, text.size() - at);
    wchar_t wide[2];
    const int wide_length = MultiByteToWideChar(static_cast<UINT>(from_), MB_ERR_INVALID_CHARS, text.data() + at,
                                                static_cast<int>(span), wide, 2);
    char bytes[8];
    int length = 0;
    BOOL used_default = FALSE;
    if (wide_length > 0) {
      // UTF-8 takes no flags and no default character; every other target
      // is kept from substituting look-alikes.
      length = WideCharToMultiByte(static_cast<UINT>(to_), to_utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide, wide_length,
                                   bytes, sizeof bytes, to_utf8 ? nullptr : "?", to_utf8 ? nullptr : &used_default);
    }
    const bool replaced = wide_length <= 0 || length <= 0 || used_default;
    if (replaced) {
      bytes[0] = '?';
      length = 1;
    }
    if (written + static_cast<size_t>(length) > room) break;
    std::memcpy(out + written, bytes, static_cast<size_t>(length));
    written += static_cast<size_t>(length);
    if (replaced) ++replaced_;
    at += span;
  }
  taken = at;
  return written;
}

}  // namespace odbc2vok::platform
