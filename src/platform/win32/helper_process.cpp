#include "platform/helper_process.h"

#include <utility>

namespace odbc2vok::platform {

// Windows cannot copy a running process: no helper is ever started, and no
// channel is ever open.
Channel::Channel(Channel&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

Channel& Channel::operator=(Channel&& other) noexcept {
  descriptor_ = std::exchange(other.descriptor_, -1);
  return *this;
}

Channel::~Channel() = default;

bool Channel::Send(const void*, size_t) { return false; }
bool Channel::Receive(void*, size_t) { return false; }
Channel::Receipt Channel::Receive(void*, size_t, int) { return Receipt::kClosed; }

bool HelperProcess::Available() { return false; }

bool HelperProcess::Start(const std::function<void(Channel&)>&, intptr_t) { return false; }

HelperProcess::Times HelperProcess::ProcessorTimes() const { return {}; }

void HelperProcess::ShareThisProcessor() {}

void HelperProcess::Kill() {}

HelperProcess::~HelperProcess() = default;

}  // namespace odbc2vok::platform
