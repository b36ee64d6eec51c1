// The database layer's failures. Both carry their final message text, which
// the job writes into [data] Error unchanged except for line breaks.
#pragma once

#include "platform/exceptions.h"

namespace odbc2vok {

// Driver-manager and ODBC failures, worded by the ODBC result check.
class OdbcError : public Exception {
 public:
  using Exception::Exception;
};

// The database layer's own checks ("Cannot connect to database '%s'", ...).
class DatabaseError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace odbc2vok
