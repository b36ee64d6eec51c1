/*
 * Code page rules that need no system tables: which pages are supported, how long their characters
 * get and where a UTF-8 character ends. Convert only provides the room and leaves the work to
 * ConvertInto.
 */
#include "platform/code_page.h"

#include <cstring>

namespace odbc2vok::platform {

bool IsSupportedCodePage(int code_page) {
  switch (code_page) {
    case 437: case 850: case 852: case 866: case 874:
    case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
    case 932: case 936: case 949: case 950:
    case kUtf8CodePage:
      return true;
    default:
      return false;
  }
}

// Needs at least one byte, since the lead is read before |left| is looked at.
size_t Utf8Character(const unsigned char* text, size_t left, size_t& span) {
  const unsigned char lead = text[0];
  span = 1;
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // C0 and C1 are refused as leads because they could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A second byte below A0 would make an overlong form here; after ED, one above 9F would make a
    // surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    if (k >= left) return 0;
    const unsigned char byte = text[k];
    if (k == 1 ? (byte < low || byte > high) : (byte < 0x80 || byte > 0xBF)) return 0;
    // For E2 82 41 the span ends at 2, so 41 is still read as a character of its own.
    span = k + 1;
  }
  return length;
}

int MaxCharacterBytes(int code_page) {
  switch (code_page) {
    case kUtf8CodePage: return 4;
    case 932: case 936: case 949: case 950: return 2;
    default: return 1;
  }
}

std::string TextConverter::Convert(std::string_view text) {
  // Room for the longest target character for each source byte, and a
  // replacement for each: enough for every pair of supported code pages.
  std::string out(text.size() * 4, '\0');
  // Three ASCII bytes get room for 12 and are cut back to 3.
  out.resize(ConvertInto(text, out.data(), out.size()));
  return out;
}

}  // namespace odbc2vok::platform
