/*
 * Allocates, moves and frees a single ODBC environment handle, with null marking an owner that has
 * nothing to free.
 */
#include "source/environment.h"

#include <utility>

#include "source/errors.h"
#include "source/odbc_api.h"
#include "source/odbc_check.h"

namespace odbc2vok::source {

Environment Environment::Allocate() {
  Environment environment(AllocateHandle(SQL_HANDLE_ENV, SQL_HANDLE_ENV, SQL_NULL_HANDLE, "environment"));
  SQLHANDLE handle = environment.handle_;
  Require(SQL_HANDLE_ENV, handle,
          api::SQLSetEnvAttr(handle, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          "SQLSetEnvAttr");
  return environment;
}

Environment::Environment(Environment&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Environment& Environment::operator=(Environment&& other) noexcept {
  if (this != &other) {
    // Takes the old handle, so that its destructor frees it at the end of this block, after the
    // new one is in place.
    Environment gone(std::move(*this));
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Environment::~Environment() { CloseQuietly(*this, &Environment::Free); }

void Environment::Free() {
  if (handle_ == nullptr) return;
  // Cleared before the call: when the release fails and Require throws, the destructor finds null
  // and does not free it twice.
  SQLHANDLE handle = std::exchange(handle_, nullptr);
  Require(SQL_HANDLE_ENV, handle, api::SQLFreeHandle(SQL_HANDLE_ENV, handle), "SQLFreeHandle");
}

}  // namespace odbc2vok::source
