// The SQL text scanner on any statement: never a crash, and every parameter
// it finds leaves one "?" in the text the driver receives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "source/statement_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sql(reinterpret_cast<const char*>(data), size);
  const odbc2vok::source::ScannedStatement scanned = odbc2vok::source::ScanStatement(sql);
  const auto markers = static_cast<size_t>(std::count(scanned.text.begin(), scanned.text.end(), '?'));
  if (markers < scanned.parameters.size()) std::abort();
  return 0;
}
