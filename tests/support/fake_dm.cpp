/*
 * Loads the fake ODBC library into the test process and reaches it through C functions looked up
 * by name. The constructor also names that library to the program's loader, so a test scripts the
 * answers, runs the program's code, then reads the calls from the log.
 */
#include "support/fake_dm.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "fake_odbc/fake_odbc.h"
#include "source/driver_manager.h"
#include "source/odbc_headers.h"

namespace testing_support {

const char* const kPlainDriver =
    "info 17 FakeDB\n"      // SQL_DBMS_NAME
    "info 77 03.52\n"       // SQL_DRIVER_ODBC_VER
    "info 29 \"\n"          // SQL_IDENTIFIER_QUOTE_CHAR
    "info 168 =0\n"         // SQL_STATIC_CURSOR_ATTRIBUTES2
    "info 150 =0\n"         // SQL_KEYSET_CURSOR_ATTRIBUTES1
    "info 167 =0\n"         // SQL_STATIC_CURSOR_ATTRIBUTES1
    "info 84 =0\n";         // SQL_FILE_USAGE

namespace {
template <typename F>
F Get(void* handle, const char* name) {
  return reinterpret_cast<F>(dlsym(handle, name));
}
}  // namespace

FakeDriverManager::FakeDriverManager() : handle_(dlopen(FAKE_ODBC_LIBRARY, RTLD_NOW)) {
  odbc2vok::source::UnloadDriverManager();
  odbc2vok::source::UseDriverManager(FAKE_ODBC_LIBRARY);
  // An already loaded library keeps its static state across dlopen, so the reset clears what an
  // earlier test left.
  Get<void (*)()>(handle_, "fake_odbc_reset")();
}

FakeDriverManager::~FakeDriverManager() {
  odbc2vok::source::UnloadDriverManager();
  dlclose(handle_);
}

void FakeDriverManager::Script(const std::string& text) {
  int bad_line = Get<int (*)(const char*)>(handle_, "fake_odbc_script")(text.c_str());
  // A failed ASSERT_EQ returns from this function only; the calling test runs on unless it checks
  // for the failure.
  ASSERT_EQ(bad_line, 0) << "unreadable script line " << bad_line << " in:\n" << text;
}

std::string FakeDriverManager::Log() const {
  return Get<const char* (*)()>(handle_, "fake_odbc_log")();
}

bool HoldsConnection(const std::string& log) {
  const std::string marker = " -> dbc";
  const size_t allocated = log.rfind(marker);
  if (allocated == std::string::npos) return false;
  // Skips the four characters of " -> ", so " -> dbc2" yields "dbc2".
  const size_t name_start = allocated + 4;
  const std::string name = log.substr(name_start, log.find('\n', name_start) - name_start);
  // The search starts at the allocation, so an earlier free of the same name does not count.
  return log.find(Call("SQLFreeHandle", SQL_HANDLE_DBC, name), allocated) == std::string::npos;
}

}  // namespace testing_support
