// odbc2vok SETUPFILE [-user:NAME] [-pass:PW]
// odbc2vok --help | -h | --version | -v
//
// Runs the SQL statement of the setup file through the ODBC driver manager and
// writes its result as a Vok ISAM file; reports into the setup file and by the
// exit status (0 success, 1 failure).
#include <cstdio>
#include <cstring>

#include "app/job.h"
#include "platform/files.h"
#include "platform/stop_signals.h"
#include "setup/command_line.h"
#include "setup/settings.h"
#include "source/driver_manager.h"
#include "source/session.h"

namespace {

constexpr const char* kUsage =
    "usage: odbc2vok SETUPFILE [-user:NAME] [-pass:PASSWORD]\n"
    "       odbc2vok --help | -h | --version | -v\n"
    "\n"
    "Runs the SQL statement of the setup file's [setup] section through the ODBC\n"
    "driver manager and writes its result as a Vok ISAM file (VokFile). Writes the\n"
    "record layout into the setup file's [data] section, or the reason of a failure\n"
    "as [data] Error. Exit status: 0 when the file was written, 1 otherwise.\n"
    "\n"
    "[setup] keys: dsn or DSNDatafile, user, pass or prompt, SQL or SQLFile (a file\n"
    "holding the statement, beside the setup file), VokFile, CodePage, LongNumbers,\n"
    "RoundDecimals, MemoWidth, StreamResults, QueryTimeout, LoginTimeout.\n"
    "[params]: NAME=VALUE binds VALUE to each :NAME of the statement.\n"
    "A setup file named without a directory is the one beside the program where\n"
    "there is one, else the one in the current directory.\n"
    "Settings: odbc2vok.ini beside the program, else /etc/odbc2vok.ini.\n"
    "See odbc2vok(1) and vokcat(1).\n";

}  // namespace

int main(int argc, char* argv[]) {
  using namespace odbc2vok;
  // A stop request is reported like any other end of a job, from the first
  // moment on.
  platform::CatchStopSignals();
  // A setup file may be called anything, these names too: only when no such
  // file exists are they asked for help.
  if (argc == 2 && !platform::FileExists(argv[1])) {
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0) {
      std::printf("odbc2vok %s\n", ODBC2VOK_VERSION);
      return 0;
    }
  }
  const setup::CommandLine command_line = setup::CommandLine::FromArgv(argc, argv);
  const setup::Settings settings = setup::Settings::Load(command_line.ProgramDirectory());
  if (!settings.driver_manager.empty()) source::UseDriverManager(settings.driver_manager);
  source::DatabaseLayer database_layer;
  return RunJob(command_line, settings);
}
