#include "source/running_call.h"

#include "source/odbc_api.h"

namespace odbc2vok::source {

RunningCall::Scope::Scope(RunningCall& calls, void* statement) : calls_(calls) {
  std::lock_guard<std::mutex> lock(calls_.mutex_);
  calls_.current_ = View{statement != nullptr ? Kind::kStatement : Kind::kConnect, ++calls_.numbered_, Clock::now()};
  calls_.statement_ = statement;
}

RunningCall::Scope::~Scope() {
  std::lock_guard<std::mutex> lock(calls_.mutex_);
  calls_.last_kind_ = calls_.current_.kind;
  calls_.last_duration_ = Clock::now() - calls_.current_.started;
  calls_.current_ = View{};
  calls_.statement_ = nullptr;
}

RunningCall::View RunningCall::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

RunningCall::Kind RunningCall::LastKind() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_kind_;
}

RunningCall::Clock::duration RunningCall::LastDuration() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_duration_;
}

void RunningCall::Cancel(uint64_t number) {
  void* statement = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_.number != number || current_.kind != Kind::kStatement || cancelling_ != nullptr) return;
    statement = cancelling_ = statement_;
  }
  // Without the lock: a driver's cancel may take long (some open a
  // connection of their own to cancel), and the job's thread goes on meanwhile.
  api::SQLCancel(statement);  // its outcome shows in the call it ends
  {
    std::lock_guard<std::mutex> lock(mutex_);
    cancelling_ = nullptr;
  }
  cancel_ended_.notify_all();
}

void RunningCall::Release(void* statement) {
  std::unique_lock<std::mutex> lock(mutex_);
  cancel_ended_.wait(lock, [&] { return cancelling_ != statement; });
}

}  // namespace odbc2vok::source
