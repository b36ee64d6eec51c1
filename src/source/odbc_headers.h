// The ODBC declarations, with what they need on Windows before them.
// Internal to src/source.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
