#include "setup/settings.h"

#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "setup/command_line.h"
#include "setup/setup_file.h"

namespace odbc2vok::setup {

Settings Settings::Load(const std::string& program_directory) {
  std::string file = program_directory + "odbc2vok.ini";
  if (!platform::FileExists(file)) file = "/etc/odbc2vok.ini";
  Settings settings;
  settings.fallback_credential = ReadText(file, "Settings", "FallbackCredential", "");
  settings.driver_manager = platform::Environment("ODBC2VOK_DRIVER_MANAGER");
  if (settings.driver_manager.empty()) {
    settings.driver_manager = ReadText(file, "Settings", "DriverManager", "");
  }
  if (settings.driver_manager.empty()) settings.driver_manager = platform::kDefaultDriverManager;
  settings.code_page = Trim(ReadText(file, "Settings", "CodePage", ""));
  return settings;
}

}  // namespace odbc2vok::setup
