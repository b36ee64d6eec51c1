// The login prompt's line editor on any keys: the line never holds more than
// its limit, and never a control character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/line_editor.h"

using odbc2vok::platform::LineEditor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  LineEditor editor(data[0] & 1);
  std::string shown;
  for (size_t i = 1; i < size; ++i) {
    if (editor.Take(data[i], shown) != LineEditor::Outcome::kMore) break;
    const std::string& line = editor.line();
    if (line.size() > LineEditor::kMaxEntry) std::abort();
    for (char c : line) {
      if (static_cast<unsigned char>(c) < 32 || c == 127) std::abort();
    }
  }
  return 0;
}
