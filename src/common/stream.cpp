/*
 * Turns a short Write into an exception.
 */
#include "common/stream.h"

#include "common/exceptions.h"

namespace odbc2vok {

void Stream::WriteBuffer(const void* buffer, size_t count) {
  if (count == 0) return;
  // No retry for the rest; bytes already accepted stay accepted.
  if (Write(buffer, count) != count) throw WriteError();
}

}  // namespace odbc2vok
