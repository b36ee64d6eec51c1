// The ODBC software that a platform has of its own, beside what every
// platform may have: a driver for Access files, and a second driver manager
// to try where the default one is not installed.
#pragma once

namespace odbc2vok::platform {

#ifdef _WIN32
inline constexpr const char* kAccessFileDriver = nullptr;
inline constexpr const char* kFallbackDriverManager = nullptr;
#else
// The name under which Debian's odbc-mdbtools registers its driver.
inline constexpr const char* kAccessFileDriver = "MDBTools";
// iODBC, for a machine without unixODBC.
inline constexpr const char* kFallbackDriverManager = "libiodbc.so.2";
#endif

}  // namespace odbc2vok::platform
