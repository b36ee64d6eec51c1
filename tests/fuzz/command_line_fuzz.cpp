// The command line on any arguments (zero bytes separate them): the setup
// argument, the setup path and the switch rule never crash, and a switch found
// is the rest of an argument.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "setup/command_line.h"

using namespace odbc2vok::setup;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= input.size()) {
    size_t end = input.find('\0', at);
    if (end == std::string::npos) end = input.size();
    parts.push_back(input.substr(at, end - at));
    at = end + 1;
  }
  std::vector<const char*> argv;
  argv.push_back("/opt/odbc2vok/odbc2vok");
  for (const std::string& part : parts) argv.push_back(part.c_str());
  const CommandLine command_line = CommandLine::FromArgv(static_cast<int>(argv.size()), argv.data());
  command_line.SetupArgument();
  SetupPath(command_line);
  for (const char* name : {"user:", "pass:", ""}) {
    std::string value = "unchanged";
    if (SwitchValue(command_line, name, "-/", true, value)) {
      bool found = false;
      for (const std::string& argument : command_line.arguments) {
        found = found || (argument.size() >= value.size() && argument.compare(argument.size() - value.size(),
                                                                              value.size(), value) == 0);
      }
      if (!found) std::abort();
    }
  }
  return 0;
}
