// Code pages through iconv. glibc knows every supported Windows code page as
// "CPnnnn"; converting without "//TRANSLIT" makes it refuse, rather than
// approximate, a character the target lacks.
#include <errno.h>
#include <iconv.h>

#include <stdexcept>
#include <string>

#include "platform/code_page.h"

namespace odbc2vok::platform {

namespace {

std::string IconvName(int code_page) {
  return code_page == kUtf8CodePage ? "UTF-8" : "CP" + std::to_string(code_page);
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes that one refused character or invalid sequence at |text| spans:
// a whole UTF-8 character, or the longest start of one; a single byte in the
// other code pages, whose refused sequences are invalid bytes.
size_t RefusedSpan(const char* text, size_t left, bool utf8) {
  if (!utf8) return 1;
  const unsigned char lead = static_cast<unsigned char>(text[0]);
  const size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  size_t span = 1;
  while (span < expected && span < left && IsContinuation(static_cast<unsigned char>(text[span]))) ++span;
  return span;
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

size_t TextConverter::ConvertNative(std::string_view text, char* out, size_t room) {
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
    const size_t span = RefusedSpan(in, in_left, from_ == kUtf8CodePage);
    in += span;
    in_left -= span;
  }
  // Code pages that compose characters (1258) may hold one back until told
  // that the text ends; it is written if it fits, and the state starts afresh.
  if (iconv(native_->descriptor, nullptr, nullptr, &at, &out_left) == static_cast<size_t>(-1)) {
    iconv(native_->descriptor, nullptr, nullptr, nullptr, nullptr);
  }
  return static_cast<size_t>(at - out);
}

}  // namespace odbc2vok::platform
