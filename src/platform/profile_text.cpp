/*
 * Turns a profile file's bytes into lines that the INI rules can edit, and back into bytes. The
 * constructor picks the form from the first two bytes, and In, Out and Bytes all follow that
 * choice. UTF-16 is held as UTF-8 in between, while any other content passes through untouched.
 */
#include "platform/profile_text.h"

#include <cstdint>

#include "platform/code_page.h"

namespace odbc2vok::platform {

namespace {

constexpr std::string_view kLittleEndianMark = "\xFF\xFE";
constexpr std::string_view kBigEndianMark = "\xFE\xFF";
constexpr uint32_t kReplacement = 0xFFFD;

// U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 code units after the mark into UTF-8; a lone surrogate or an odd
// last byte becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view units, bool big_endian) {
  auto unit = [&](size_t at) -> uint32_t {
    // Through unsigned char, since a byte from 0x80 up would be negative where char is signed and
    // would spoil the combined unit.
    const auto first = static_cast<unsigned char>(units[at]);
    const auto second = static_cast<unsigned char>(units[at + 1]);
    return big_endian ? (first << 8 | second) : (second << 8 | first);
  };
  std::string out;
  out.reserve(units.size());
  size_t at = 0;
  for (; at + 1 < units.size(); at += 2) {
    uint32_t c = unit(at);
    if (c >= 0xD800 && c <= 0xDBFF && at + 3 < units.size()) {
      const uint32_t low = unit(at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      } else {
        // Only the high surrogate is replaced: the position stays, so the unit after it is decoded
        // in its own right.
        c = kReplacement;
      }
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(c, out);
  }
  // The loop stops one short of the end only when the byte count is odd.
  if (at < units.size()) AppendUtf8(kReplacement, out);
  return out;
}

std::string Utf8ToUtf16(std::string_view text, bool big_endian) {
  std::string out;
  out.reserve(text.size() * 2);
  auto append = [&](uint32_t unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t at = 0; at < text.size();) {
    size_t span = 0;
    const size_t length = Utf8Character(bytes + at, text.size() - at, span);
    // Stays in place when Utf8Character gives length 0, so malformed input becomes U+FFFD.
    uint32_t c = kReplacement;
    if (length == 1) {
      c = bytes[at];
    } else if (length > 1) {
      // Strips the length bits of the lead byte: for length 3 the mask is 0xFF >> 4 = 0x0F.
      c = bytes[at] & (0xFF >> (length + 1));
      for (size_t k = 1; k < length; ++k) c = c << 6 | (bytes[at + k] & 0x3F);
    }
    // Above 0xFFFF a pair is needed: 0x1F600 leaves 0xF600, giving D83D and DE00.
    if (c >= 0x10000) {
      append(0xD800 + ((c - 0x10000) >> 10));
      append(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      append(c);
    }
    // For a malformed sequence, span alone moves the loop on.
    at += length > 0 ? length : span;
  }
  return out;
}

}  // namespace

// The mark is dropped here and put back by Bytes, so the INI rules never see it before the first
// line. Input shorter than two bytes matches neither mark and stays in the byte form.
ProfileText::ProfileText(std::string_view bytes, int code_page) : code_page_(code_page) {
  if (bytes.substr(0, 2) == kLittleEndianMark) {
    form_ = Form::kUtf16LittleEndian;
    lines_ = Utf16ToUtf8(bytes.substr(2), false);
  } else if (bytes.substr(0, 2) == kBigEndianMark) {
    form_ = Form::kUtf16BigEndian;
    lines_ = Utf16ToUtf8(bytes.substr(2), true);
  } else {
    lines_ = std::string(bytes);
  }
}

// Names and values must pass through here before they are compared with or written into the lines;
// in the byte form both already share the caller's encoding.
std::string ProfileText::In(std::string_view text) const {
  if (form_ == Form::kBytes || code_page_ == kUtf8CodePage || IsAscii(text)) return std::string(text);
  return TextConverter(code_page_, kUtf8CodePage).Convert(text);
}

std::string ProfileText::Out(std::string_view text) const {
  if (form_ == Form::kBytes || code_page_ == kUtf8CodePage || IsAscii(text)) return std::string(text);
  return TextConverter(kUtf8CodePage, code_page_).Convert(text);
}

std::string ProfileText::Bytes() const {
  switch (form_) {
    case Form::kUtf16LittleEndian:
      return std::string(kLittleEndianMark) + Utf8ToUtf16(lines_, false);
    case Form::kUtf16BigEndian:
      return std::string(kBigEndianMark) + Utf8ToUtf16(lines_, true);
    case Form::kBytes:
      break;
  }
  return lines_;
}

}  // namespace odbc2vok::platform
