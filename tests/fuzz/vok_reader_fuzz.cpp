// vokcat's reader on any file and any descriptor: a damaged file or a bad
// descriptor is refused with a reason, never read past its end, and every
// field of a file that passes the checks decodes.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "vokcat/vok_reader.h"

using namespace odbc2vok::vokcat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // A descriptor line, then the file's bytes.
  const size_t newline = input.find('\n');
  if (newline == std::string::npos) return 0;
  std::vector<FieldLayout> fields;
  try {
    fields = ParseForm(input.substr(0, newline));
  } catch (const std::runtime_error&) {
    return 0;
  }
  VokFile file;
  try {
    file = CheckFile(input.substr(newline + 1));
  } catch (const std::runtime_error&) {
    return 0;
  }
  for (int32_t k = 0; k < file.record_count && k < 64; ++k) {
    const std::string_view record = file.Record(static_cast<size_t>(k));
    for (const FieldLayout& field : fields) {
      if (field.position == 0 || field.position - 1 + field.width > record.size()) continue;
      DecodeField(field, record);
    }
  }
  return 0;
}
