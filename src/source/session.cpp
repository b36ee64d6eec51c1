#include "source/session.h"

#include "source/driver_manager.h"
#include "source/errors.h"
#include "source/odbc_api.h"
#include "source/odbc_check.h"

namespace odbc2vok::source {

namespace {
Session* default_session = nullptr;
}  // namespace

Session& SessionDefault() { return *default_session; }

Session::Session() = default;

Session::~Session() { CloseQuietly(*this, &Session::Deactivate); }

void Session::Activate() {
  if (Active()) return;
  if (this != default_session && default_session != nullptr) default_session->Activate();
  environment_ = AllocateHandle(SQL_HANDLE_ENV, SQL_HANDLE_ENV, SQL_NULL_HANDLE, "environment");
  Require(SQL_HANDLE_ENV, environment_,
              api::SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), "SQLSetEnvAttr");
}

void Session::Deactivate() {
  if (!Active()) return;
  SQLHANDLE environment = environment_;
  environment_ = nullptr;
  Require(SQL_HANDLE_ENV, environment, api::SQLFreeHandle(SQL_HANDLE_ENV, environment), "SQLFreeHandle");
}

DatabaseLayer::DatabaseLayer() : default_session_(std::make_unique<Session>()) {
  default_session = default_session_.get();
}

DatabaseLayer::~DatabaseLayer() {
  default_session_.reset();
  default_session = nullptr;
  UnloadDriverManager();
}

}  // namespace odbc2vok::source
