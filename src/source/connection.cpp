/*
 * Moves an ODBC connection handle between owners so that one object at a time frees it, a null
 * handle_ standing for no connection. Close and Abandon both return at once on null, so a
 * moved-from or already closed object does no work in its destructor.
 */
#include "source/connection.h"

#include <utility>

#include "source/errors.h"
#include "source/odbc_api.h"
#include "source/odbc_check.h"

namespace odbc2vok::source {

Connection Connection::Allocate(void* environment) {
  return Connection(AllocateHandle(SQL_HANDLE_DBC, SQL_HANDLE_ENV, environment, "connection"));
}

Connection::Connection(Connection&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // The old handle is closed when gone leaves this block, after handle_ has taken the new one.
    Connection gone(std::move(*this));
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Connection::~Connection() { CloseQuietly(*this, &Connection::Close); }

void Connection::Close() {
  if (handle_ == nullptr) return;
  // Emptied before the release, so a raise from Require leaves the destructor nothing to free
  // twice.
  SQLHANDLE handle = std::exchange(handle_, nullptr);
  api::SQLDisconnect(handle);  // its result is ignored: the handle is released next
  Require(SQL_HANDLE_DBC, handle, api::SQLFreeHandle(SQL_HANDLE_DBC, handle), "SQLFreeHandle");
}

void Connection::Abandon() {
  if (handle_ == nullptr) return;
  api::SQLFreeHandle(SQL_HANDLE_DBC, std::exchange(handle_, nullptr));  // unchecked: see the header
}

}  // namespace odbc2vok::source
