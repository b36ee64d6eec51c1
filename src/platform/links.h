// The links of this process to other processes: its sockets and pipes. A
// driver that opened one while it connected runs its statements in another
// process, a server, which goes on with a statement after the job has ended
// unless the job cancels it; one that opened none runs them in this process.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace odbc2vok::platform {

// One number per link, sorted; empty where the platform does not say
// (Windows).
std::vector<uint64_t> OpenLinks();

// True when |now| holds a link that |before| does not.
inline bool GainedLink(const std::vector<uint64_t>& before, const std::vector<uint64_t>& now) {
  return !std::includes(before.begin(), before.end(), now.begin(), now.end());
}

}  // namespace odbc2vok::platform
