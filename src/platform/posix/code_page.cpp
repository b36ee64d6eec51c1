// Code pages through iconv. glibc knows every supported Windows code page as
// "CPnnnn"; converting without "//TRANSLIT" makes it refuse, rather than
// approximate, a character the target lacks.
#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/code_page.h"

namespace odbc2vok::platform {

namespace {

std::string IconvName(int code_page) {
  return code_page == kUtf8CodePage ? "UTF-8" : "CP" + std::to_string(code_page);
}

// The bytes that one refused character or invalid sequence at |text| spans:
// a whole UTF-8 character, or the longest start of one; a single byte in the
// other code pages, whose refused sequences are invalid bytes.
size_t RefusedSpan(const char* text, size_t left, bool utf8) {
  if (!utf8) return 1;
  size_t span = 1;
  const size_t length = Utf8Character(reinterpret_cast<const unsigned char*>(text), left, span);
  return length > 0 ? length : span;
}

// UTF-8 to UTF-8: the well-formed characters as they are, one '?' for each
// invalid sequence. (iconv would pass the old five- and six-byte forms on.)
size_t CopyUtf8(std::string_view text, char* out, size_t room, int64_t& replaced, size_t& taken) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  size_t at = 0, written = 0;
  while (at < text.size()) {
    size_t span = 1;
    const size_t length = Utf8Character(bytes + at, text.size() - at, span);
    const size_t needed = length > 0 ? length : 1;
    if (written + needed > room) break;
    if (length > 0) {
      std::memcpy(out + written, bytes + at, length);
      at += length;
    } else {
      out[written] = '?';
      ++replaced;
      at += span;
    }
    written += needed;
  }
  taken = at;
  return written;
}

}  // namespace

struct TextConverter::Native {
  iconv_t descriptor;
};

int DefaultCodePage() { return 1252; }

int DriverCodePage() { return kUtf8CodePage; }

TextConverter::TextConverter(int from_code_page, int to_code_page)
    : native_(std::make_unique<Native>()), from_(from_code_page), to_(to_code_page) {
  native_->descriptor = iconv_open(IconvName(to_).c_str(), IconvName(from_).c_str());
  if (native_->descriptor == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("The platform cannot convert code page " + std::to_string(from_) +
                             " to " + std::to_string(to_));
  }
}

TextConverter::~TextConverter() { iconv_close(native_->descriptor); }

size_t TextConverter::ConvertNative(std::string_view text, char* out, size_t room, size_t& taken) {
  if (from_ == kUtf8CodePage && to_ == kUtf8CodePage) return CopyUtf8(text, out, room, replaced_, taken);
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* at = out;
  size_t out_left = room;
  while (in_left > 0) {
    if (iconv(native_->descriptor, &in, &in_left, &at, &out_left) != static_cast<size_t>(-1)) break;
    // E2BIG: the next character does not fit, and iconv never writes part of one.
    if (errno == E2BIG || out_left == 0) break;
    // EILSEQ: a character the target lacks, or an invalid sequence;
    // EINVAL: a sequence cut off at the end of the text.
    *at++ = '?';
    --out_left;
    ++replaced_;
    // A refusal after the last input byte was taken (seen between double-byte
    // code pages) leaves nothing to skip.
    const size_t span = std::min(RefusedSpan(in, in_left, from_ == kUtf8CodePage), in_left);
    in += span;
    in_left -= span;
  }
  // Code pages that compose characters (1258) may hold one back until told
  // that the text ends; it is written if it fits, and the state starts afresh.
  taken = text.size() - in_left;
  if (iconv(native_->descriptor, nullptr, nullptr, &at, &out_left) == static_cast<size_t>(-1)) {
    iconv(native_->descriptor, nullptr, nullptr, nullptr, nullptr);
    // The character held back did not fit: the text was not written whole.
    if (taken > 0) --taken;
  }
  return static_cast<size_t>(at - out);
}

}  // namespace odbc2vok::platform
