// What a stand-in that copies this process (the helper) asks before it does.
#pragma once

namespace odbc2vok::platform::posix {

// The threads of this process, -1 when they cannot be counted. A process
// may copy itself only while it is 1: a copy could find a lock held by a
// thread that it does not have, and wait for ever.
int ThreadCount();

}  // namespace odbc2vok::platform::posix
