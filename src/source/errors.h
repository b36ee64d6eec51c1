// The database layer's failures. Both carry their final message text, which
// the job writes into [data] Error unchanged except for line breaks.
#pragma once

#include "common/exceptions.h"

namespace odbc2vok::source {

// Driver-manager and ODBC failures, worded by the ODBC result check: in the
// driver's encoding.
class OdbcError : public Exception {
 public:
  explicit OdbcError(const std::string& message) : Exception(message, TextEncoding::kDriver) {}
};

// The database layer's own checks ("Cannot connect to database '%s'", ...).
class DatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// Closes |object| (a connection is disconnected and freed) after a failure,
// or at the end of the process, when a failure of the close has nowhere to
// go: the failure that came first, or the job's written outcome, is what
// counts.
template <typename Closable, typename Close>
void CloseQuietly(Closable& object, Close close) noexcept {
  try {
    (object.*close)();
  } catch (const Exception&) {
    // See above: nothing to add to what is reported already.
  }
}

}  // namespace odbc2vok::source
