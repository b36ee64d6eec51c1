// The fake driver manager for tests in this process: points the program's
// loader at it and gives each test a clean script and call log.
#pragma once

#include <string>
#include <type_traits>

namespace testing_support {

class FakeDriverManager {
 public:
  // Loads the fake, resets it and makes it the library of the next ODBC call.
  FakeDriverManager();
  ~FakeDriverManager();

  // Appends script lines (see tests/fake_odbc/fake_odbc.h); fails the test on a bad line.
  void Script(const std::string& text);
  std::string Log() const;

 private:
  void* handle_;
};

// A call as the fake's log spells it: Call("SQLFetchScroll", "stmt2",
// SQL_FETCH_NEXT, 0) is "SQLFetchScroll(stmt2,1,0)", so that expectations name
// the ODBC constants rather than their numbers.
template <typename... Arguments>
std::string Call(const std::string& function, const Arguments&... arguments) {
  std::string text = function + "(";
  bool first = true;
  auto add = [&](const auto& argument) {
    if (!first) text += ",";
    first = false;
    if constexpr (std::is_convertible_v<decltype(argument), std::string>) {
      text += std::string(argument);
    } else {
      text += std::to_string(argument);
    }
  };
  (add(arguments), ...);
  return text + ")";
}

// True while |log| shows the last connection handle allocated and not yet
// freed: the connection is held open.
bool HoldsConnection(const std::string& log);

// The answers of a plain version-3 driver with forward-only cursors and an
// empty type table, enough for a connection to open.
extern const char* const kPlainDriver;

}  // namespace testing_support
