#include "platform/terminal.h"

#include <windows.h>

namespace odbc2vok::platform {

bool ErrorStreamIsTerminal() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode);
}

void WriteToErrorStream(std::string_view text) {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

// A console that takes no escape sequences (they are off by default) is
// blanked over the width of a progress line, which stays within 79 columns.
std::string_view LineClearing() {
  return "\r                                                                               \r";
}

}  // namespace odbc2vok::platform
