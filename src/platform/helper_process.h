// A helper process: a copy of this process, made when it starts, that does
// one piece of work beside it on a processor of its own. Being a copy, it
// finds every object of this process at the same address, as it was at the
// start; from then on the two share only SharedMemory allocated before the
// start and a channel of messages. Two processes rather than two threads,
// because a second thread makes every lock and allocation of the first one
// dearer (the C library and the drivers keep fast paths for a lone thread).
// Where the platform cannot copy a process (Windows), no helper is available
// and the caller does the work itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace odbc2vok::platform {

// One end of the channel between a process and its helper. Each message
// arrives whole and in order.
class Channel {
 public:
  enum class Receipt { kReceived, kClosed, kTimedOut };

  Channel() = default;
  explicit Channel(int descriptor) : descriptor_(descriptor) {}
  Channel(Channel&& other) noexcept;
  Channel& operator=(Channel&& other) noexcept;
  ~Channel();

  // False when the other side has ended or closed its end.
  bool Send(const void* message, size_t size);
  bool Receive(void* message, size_t size);
  // The same, waiting at most |timeout_ms| milliseconds for the whole message.
  Receipt Receive(void* message, size_t size, int timeout_ms);

  int descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
};

class HelperProcess {
 public:
  // True when a helper can be started and would have a processor of its own.
  static bool Available();

  HelperProcess() = default;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  // Closes this end of the channel, then waits for the helper to end and
  // collects it; one that has not ended within a second is ended.
  ~HelperProcess();

  // Starts the helper, which runs |work| with its end of the channel and then
  // ends at once: it never returns from here, nor runs this process's exit
  // handlers or the destructors of objects outside |work|. False when no
  // helper could be started, and when this process runs more than one thread
  // (a driver's, say): a copy of it could find a lock held by a thread that
  // it does not have, and wait for ever. REQUIRES: not started yet.
  // The helper keeps no descriptor of this process but its end of the
  // channel, |kept| (the output file it writes) and standard error: no
  // server's socket, no lock but that file's; standard input and output lead
  // nowhere. It dies with this process, however that ends. This process
  // keeps its children until it collects them (SIGCHLD no longer ignored).
  bool Start(const std::function<void(Channel&)>& work, intptr_t kept = -1);

  // What the processors have done so far for this process and for the
  // helper. REQUIRES: started.
  struct Times {
    bool known = false;         // false where the platform cannot tell
    double own_seconds = 0;     // this process on a processor, all its threads
    int64_t own_waits = 0;      // times the calling thread gave its processor up to wait
    double helper_seconds = 0;  // the helper on a processor, all its threads
  };
  Times ProcessorTimes() const;

  // Holds the helper to the processor that the calling thread runs on at the
  // call, which stays free to move on, and from then on runs it there as
  // batch work (SCHED_BATCH), whose wake-ups do not take the processor from
  // the thread: the helper then works in the time that thread leaves its
  // processor idle, with the same share of it. Both last for the rest of
  // the helper's life; a helper that cannot be held there stays as it was.
  // Does nothing where the platform cannot. REQUIRES: started.
  void ShareThisProcessor();

  // Ends the helper at once, whatever it is doing.
  void Kill();

  // This process's end. REQUIRES: started.
  Channel& channel() { return channel_; }

 private:
  Channel channel_;
  long process_ = -1;
};

}  // namespace odbc2vok::platform
