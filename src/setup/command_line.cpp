#include "setup/command_line.h"

#include "platform/files.h"
#include "common/text.h"

namespace odbc2vok::setup {

CommandLine CommandLine::FromArgv(int argc, const char* const argv[]) {
  CommandLine command_line;
  command_line.program_path = platform::ProgramPath();
  if (command_line.program_path.empty() && argc > 0) {
    command_line.program_path = platform::FullPath(argv[0]);
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') command_line.arguments.emplace_back(argv[i]);
  }
  return command_line;
}

std::string CommandLine::SetupArgument() const {
  return arguments.empty() ? std::string() : arguments.front();
}

std::string CommandLine::ProgramDirectory() const { return DirectoryPart(program_path); }

std::string DirectoryPart(const std::string& path) {
  size_t pos = path.find_last_of(platform::kDirectoryDelimiters);
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string Trim(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string SetupPath(const CommandLine& command_line) {
  const std::string argument = command_line.SetupArgument();
  if (Trim(DirectoryPart(argument)).empty()) {
    // Callers that keep their setup files beside the program name them bare;
    // a bare name that is not there is the file in the current folder that
    // the caller checked, and no file is made beside the program for it.
    std::string dir = command_line.ProgramDirectory();
    if (dir.empty() || dir.back() != platform::kPathDelimiter) dir += platform::kPathDelimiter;
    if (platform::FileExists(dir + argument)) return dir + argument;
    // Named with its folder: the platform's profile functions take a bare
    // name for one in the Windows directory.
    return std::string(".") + platform::kPathDelimiter + argument;
  }
  return argument;
}

bool SwitchValue(const CommandLine& command_line, std::string_view name, std::string_view prefixes,
                 bool ignore_case, std::string& value) {
  for (const std::string& argument : command_line.arguments) {
    if (argument.empty()) continue;
    if (!prefixes.empty() && prefixes.find(argument.front()) == std::string_view::npos) continue;
    std::string_view candidate = std::string_view(argument).substr(1, name.size());
    bool match = ignore_case ? SameText(candidate, name) : candidate == name;
    if (match) {
      value = argument.substr(1 + name.size());
      return true;
    }
  }
  return false;
}

}  // namespace odbc2vok::setup
