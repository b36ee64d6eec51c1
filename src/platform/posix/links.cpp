#include "platform/links.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace odbc2vok::platform {

std::optional<std::vector<Link>> OpenLinks() {
  std::vector<Link> links;
  DIR* descriptors = ::opendir("/dev/fd");
  if (descriptors == nullptr) return std::nullopt;
  while (const dirent* entry = ::readdir(descriptors)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    const int descriptor = std::atoi(entry->d_name);
    struct stat status {};
    if (descriptor == ::dirfd(descriptors) || ::fstat(descriptor, &status) != 0) continue;
    // Each socket and pipe has an inode of its own while it is open: a
    // descriptor number used again for another link is told apart.
    if (S_ISSOCK(status.st_mode) || S_ISFIFO(status.st_mode)) {
      links.emplace_back(static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino));
    }
  }
  ::closedir(descriptors);
  // Both ends of a pipe are one link.
  std::sort(links.begin(), links.end());
  links.erase(std::unique(links.begin(), links.end()), links.end());
  return links;
}

}  // namespace odbc2vok::platform
