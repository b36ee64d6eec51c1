#include "platform/helper_process.h"
#include "platform/shared_memory.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <thread>

namespace odbc2vok::platform {
namespace {

// Whether this machine lets a process run a thread of its own as batch work.
bool BatchWorkAllowed() {
  int result = -1;
  std::thread([&result] {
    const sched_param batch{};
    result = ::sched_setscheduler(0, SCHED_BATCH, &batch);
  }).join();
  return result == 0;
}

cpu_set_t ProcessorsOf(pid_t thread) {
  cpu_set_t processors;
  CPU_ZERO(&processors);
  EXPECT_EQ(::sched_getaffinity(thread, sizeof processors, &processors), 0);
  return processors;
}

// Holds the calling thread to one processor for its lifetime.
class HeldTo {
 public:
  explicit HeldTo(int processor) : before_(ProcessorsOf(0)) {
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(processor, &only);
    EXPECT_EQ(::sched_setaffinity(0, sizeof only, &only), 0);
  }
  ~HeldTo() { ::sched_setaffinity(0, sizeof before_, &before_); }

 private:
  cpu_set_t before_;
};

// The helper's side of the tests below: at each byte received, it does what
// the byte says, then answers with the processors it may run on and how it
// is scheduled there.
enum : char { kReport = 'r', kSpin = 's' };
struct Placement {
  cpu_set_t processors;
  int policy;
};
void Answer(Channel& channel) {
  char order;
  while (channel.Receive(&order, 1)) {
    if (order == kSpin) {
      // 60 ms of its own processor time from here.
      auto spent_ns = [] {
        timespec spent{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
        return int64_t{spent.tv_sec} * 1000000000 + spent.tv_nsec;
      };
      const int64_t start = spent_ns();
      while (spent_ns() - start < 60000000) {
      }
    }
    const Placement its{ProcessorsOf(0), ::sched_getscheduler(0)};
    if (!channel.Send(&its, sizeof its)) return;
  }
}

Placement Ask(HelperProcess& helper, char order) {
  Placement its{};
  CPU_ZERO(&its.processors);
  EXPECT_TRUE(helper.channel().Send(&order, 1));
  EXPECT_EQ(helper.channel().Receive(&its, sizeof its, 10000), Channel::Receipt::kReceived);
  return its;
}

// The processor shared is the one the caller runs on at the call, and the
// helper runs on no other from then on, as batch work whose wake-ups do not
// take the processor from the caller; the caller is free to move on.
TEST(HelperProcessTest, AHelperSharingTheCallersProcessorRunsThereAloneAsBatchWork) {
  const cpu_set_t starters = ProcessorsOf(0);
  if (CPU_COUNT(&starters) < 2) GTEST_SKIP() << "this process may run on one processor only";
  int last = CPU_SETSIZE - 1;
  while (!CPU_ISSET(last, &starters)) --last;

  HelperProcess helper;
  ASSERT_TRUE(helper.Start(Answer));
  const Placement before = Ask(helper, kReport);
  {
    HeldTo held(last);
    helper.ShareThisProcessor();
  }
  const Placement after = Ask(helper, kReport);
  EXPECT_EQ(CPU_COUNT(&after.processors), 1);
  EXPECT_TRUE(CPU_ISSET(last, &after.processors));
  // A helper inherits the scheduling of the tests: run as other than
  // ordinary work, they cannot tell batch work from what it inherited. The
  // probe's thread runs after the helper's start, which wants this process
  // alone.
  if (before.policy == SCHED_OTHER) {
    EXPECT_EQ(after.policy, BatchWorkAllowed() ? SCHED_BATCH : SCHED_OTHER)
        << "where batch work is refused, the helper's scheduling stays as it was";
  }

  helper.ShareThisProcessor();
  const cpu_set_t callers = ProcessorsOf(0);
  EXPECT_TRUE(CPU_EQUAL(&callers, &starters)) << "the caller is held nowhere";
}

// The helper's processor time is its own, not the caller's, and a caller
// that waits for the helper is counted as waiting, not as working.
TEST(HelperProcessTest, ProcessorTimesTellTheHelpersWorkFromTheCallersWaits) {
  HelperProcess helper;
  ASSERT_TRUE(helper.Start(Answer));
  const HelperProcess::Times before = helper.ProcessorTimes();
  Ask(helper, kSpin);
  const HelperProcess::Times after = helper.ProcessorTimes();
  EXPECT_TRUE(before.known && after.known);
  EXPECT_GE(after.helper_seconds - before.helper_seconds, 0.055);
  EXPECT_LT(after.own_seconds - before.own_seconds, 0.03);
  EXPECT_GE(after.own_waits - before.own_waits, 1);
}

// SIGCHLD ignored for the scope's lifetime, as a program finds it whose
// starter had its children collected for it.
class ChildrenCollectedAsTheyEnd {
 public:
  ChildrenCollectedAsTheyEnd() {
    struct sigaction ignored {};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    EXPECT_EQ(::sigaction(SIGCHLD, &ignored, &before_), 0);
  }
  ~ChildrenCollectedAsTheyEnd() { ::sigaction(SIGCHLD, &before_, nullptr); }

 private:
  struct sigaction before_ {};
};

// The end of a helper: the caller's end of the channel closes, and the
// helper, which may take a while to end (giving its memory back), is waited
// for and collected, also where SIGCHLD came ignored; one that does not end
// is ended after a second.
TEST(HelperProcessTest, TheEndOfAHelperIsAwaitedAndAHelperThatDoesNotEndIsEnded) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* name;
    int linger_ms;  // after the end of its channel; -1: for ever
    bool sigchld_ignored;
  };
  for (const Case& c : {Case{"ends at once", 0, false}, Case{"ends 300 ms later", 300, false},
                        Case{"ends 300 ms later, SIGCHLD ignored", 300, true}, Case{"never ends", -1, false}}) {
    SCOPED_TRACE(c.name);
    std::optional<ChildrenCollectedAsTheyEnd> collected;
    if (c.sigchld_ignored) collected.emplace();
    // What the helper tells: its number, and that it went on to its end.
    struct Told {
      std::atomic<pid_t> process{0};
      std::atomic<bool> ended{false};
    };
    SharedMemory memory(sizeof(Told));
    Told& told = *new (memory.data()) Told();
    Clock::time_point destroyed;
    {
      HelperProcess helper;
      ASSERT_TRUE(helper.Start([&](Channel& channel) {
        told.process = ::getpid();
        char ignored;
        while (channel.Receive(&ignored, 1)) {
        }
        if (c.linger_ms < 0) {
          for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(c.linger_ms));
        told.ended = true;
      }));
      while (told.process == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      destroyed = Clock::now();
    }
    const double waited = std::chrono::duration<double>(Clock::now() - destroyed).count();
    EXPECT_EQ(told.ended.load(), c.linger_ms >= 0) << "a helper that ends is not cut short";
    EXPECT_GE(waited, c.linger_ms >= 0 ? c.linger_ms / 1000.0 : 0.9) << "waited for as long as it takes, up to a second";
    EXPECT_LT(waited, 5.0) << "no wait without end";
    // Collected: neither a process nor a child of this one any longer.
    const pid_t found = ::waitpid(told.process, nullptr, WNOHANG);
    const int error = errno;
    EXPECT_EQ(found, -1);
    EXPECT_EQ(error, ECHILD);
  }
}

// A helper that has ended stays this process's to collect, its number its
// own, where SIGCHLD came ignored, which would have it collected at once.
TEST(HelperProcessTest, AHelperThatHasEndedIsKeptUntilCollected) {
  ChildrenCollectedAsTheyEnd collected;
  std::optional<HelperProcess> helper(std::in_place);
  ASSERT_TRUE(helper->Start([](Channel&) {}));
  // Ended, and not yet collected: seen without collecting it.
  siginfo_t ended{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    ended = siginfo_t{};
    if (::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid != 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_NE(ended.si_pid, 0) << "the helper's end was not kept for this process";
  helper.reset();
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "the helper is collected as it goes";
}

}  // namespace
}  // namespace odbc2vok::platform
