/*
 * Allocates the ODBC environment on demand, and unloads the driver manager when a DatabaseLayer is
 * destroyed.
 */
#include "source/session.h"

#include "source/driver_manager.h"

namespace odbc2vok::source {

void Session::Activate() {
  if (Active()) return;
  environment_ = Environment::Allocate();
}

DatabaseLayer::~DatabaseLayer() { UnloadDriverManager(); }

}  // namespace odbc2vok::source
