// The links of this process to other processes: its sockets and pipes. A
// driver that opened one while it connected is taken to run its statements in
// another process, a server, which goes on with a statement after the job has
// ended unless the job cancels it; one that opened none, to run them in this
// process (SQLite's and MDB Tools' drivers, which read a file).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace odbc2vok::platform {

// A link as the system tells it apart from every other open one: its device
// and inode.
using Link = std::pair<uint64_t, uint64_t>;

// The links, sorted; none where they cannot be listed (Windows, a system
// without /dev/fd).
std::optional<std::vector<Link>> OpenLinks();

// True when |now| holds a link that |before| does not, and where either is
// unknown: a server is assumed where the job cannot tell.
inline bool GainedLink(const std::optional<std::vector<Link>>& before, const std::optional<std::vector<Link>>& now) {
  return !before || !now || !std::includes(before->begin(), before->end(), now->begin(), now->end());
}

}  // namespace odbc2vok::platform
