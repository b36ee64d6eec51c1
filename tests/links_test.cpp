#include "platform/links.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace odbc2vok::platform {
namespace {

// Whether a connect opened a link is told from the links before and after
// it: a socket or pipe opened in between counts, a file does not, and a new
// pipe that takes the number of one closed meanwhile is a new link.
TEST(LinksTest, OnlyASocketOrPipeOpenedSinceCounts) {
  testing_support::TempDir dir;
  dir.Write("data.db", "x");
  std::vector<int> opened;
  const auto open_pipe = [&opened] {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    opened.insert(opened.end(), {ends[0], ends[1]});
  };
  struct Case {
    const char* what;
    std::function<void()> before, between;
    bool gained;
  };
  const Case cases[] = {
      {"nothing", [] {}, [] {}, false},
      {"a file", [] {}, [&] { opened.push_back(::open(dir.File("data.db").c_str(), O_RDONLY)); }, false},
      {"a pipe", [] {}, open_pipe, true},
      {"a socket",
       [] {},
       [&] {
         int ends[2];
         ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
         opened.insert(opened.end(), {ends[0], ends[1]});
       },
       true},
      {"a pipe closed again", open_pipe,
       [&] {
         for (int fd : opened) ::close(fd);
         opened.clear();
       },
       false},
      {"a new pipe where one was closed", open_pipe,
       [&] {
         for (int fd : opened) ::close(fd);
         opened.clear();
         open_pipe();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.before();
    const auto links = OpenLinks();
    ASSERT_TRUE(links.has_value());
    c.between();
    EXPECT_EQ(GainedLink(links, OpenLinks()), c.gained);
    for (int fd : opened) ::close(fd);
    opened.clear();
  }
  EXPECT_TRUE(GainedLink(std::nullopt, OpenLinks())) << "a server is assumed where the links are unknown";
}

}  // namespace
}  // namespace odbc2vok::platform
