// The command line as the job sees it: the program's own path, the setup-file
// argument and the switches that may follow it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace odbc2vok::setup {

struct CommandLine {
  std::string program_path;             // argument 0, the full path of the program
  std::vector<std::string> arguments;   // arguments 1..n, empty ones skipped

  // From the process's argv; the program path comes from the platform.
  static CommandLine FromArgv(int argc, const char* const argv[]);

  // The first argument, empty when there is none.
  std::string SetupArgument() const;
  // The directory part of the program's path, with its closing delimiter.
  std::string ProgramDirectory() const;
};

// The path of every access to the setup file: the first argument, or, when it
// has no directory part and the program's directory holds a file of that
// name, that file.
std::string SetupPath(const CommandLine& command_line);

// The switch rule: the first argument whose first character is one of
// |prefixes| (any character when empty) and whose next characters equal |name|
// sets |value| to the rest of that argument and gives true; otherwise |value|
// stays and the result is false.
bool SwitchValue(const CommandLine& command_line, std::string_view name, std::string_view prefixes,
                 bool ignore_case, std::string& value);

// Up to and including the last directory delimiter; empty when there is none.
std::string DirectoryPart(const std::string& path);

// Removes every character with a code of 32 or less from both ends.
std::string Trim(std::string_view text);

}  // namespace odbc2vok::setup
