// odbc2vok SETUPFILE [-user:NAME] [-pass:PW]
//
// Runs the SQL statement of the setup file through the ODBC driver manager and
// writes its result as a Vok ISAM file; reports into the setup file and by the
// exit status (0 success, 1 failure).
#include "app/job.h"
#include "setup/command_line.h"
#include "setup/settings.h"
#include "source/driver_manager.h"
#include "source/session.h"

int main(int argc, char* argv[]) {
  using namespace odbc2vok;
  const setup::CommandLine command_line = setup::CommandLine::FromArgv(argc, argv);
  const setup::Settings settings = setup::Settings::Load(command_line.ProgramDirectory());
  source::UseDriverManager(settings.driver_manager);
  source::DatabaseLayer database_layer;
  return RunJob(command_line, settings);
}
