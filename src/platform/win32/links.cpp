#include "platform/links.h"

namespace odbc2vok::platform {

// Windows does not list a process's handles by kind; the job does not need
// to know there, since it watches with a thread whatever the driver.
std::optional<std::vector<Link>> OpenLinks() { return std::nullopt; }

}  // namespace odbc2vok::platform
