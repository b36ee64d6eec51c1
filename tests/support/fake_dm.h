// The fake driver manager for tests in this process: points the program's
// loader at it and gives each test a clean script and call log.
#pragma once

#include <string>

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

// The answers of a plain version-3 driver with forward-only cursors and an
// empty type table, enough for a connection to open.
extern const char* const kPlainDriver;

}  // namespace testing_support
