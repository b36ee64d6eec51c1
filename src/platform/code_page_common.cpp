#include "platform/code_page.h"

#include <algorithm>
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
  out.resize(ConvertInto(text, out.data(), out.size()));
  return out;
}

}  // namespace odbc2vok::platform
