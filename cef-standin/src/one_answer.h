// The one answer a framework callback object (cef_file_dialog_callback_t, ...) waits for from
// the host. The first answer counts; a callback released unanswered gives `if_dropped`, as the
// framework cancels a callback the host drops.
#pragma once

#include <fmt/core.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>

#include "object.h"
#include "records.h"

namespace vt::standin {

template <class T>
class OneAnswer {
 public:
  OneAnswer(std::move_only_function<void(T)> done, T if_dropped)
      : done_(std::move(done)), if_dropped_(std::move(if_dropped)) {}
  OneAnswer(const OneAnswer&) = delete;
  OneAnswer& operator=(const OneAnswer&) = delete;
  ~OneAnswer() { take(std::move(if_dropped_)); }

  // The host's answer through a slot of `callback`: a second one, or one after the framework
  // went its own way (withdraw), is a fault and is ignored.
  void give(const Object& callback, T value) {
    switch (take(std::move(value))) {
      case Taken::yes:
        break;
      case Taken::repeated:
        report_fault(fmt::format("{} #{} answered twice", callback.kind(), callback.id()));
        break;
      case Taken::withdrawn:
        report_fault(fmt::format("{} #{} answered after {} returned 0", callback.kind(),
                                 callback.id(), withdrawn_by_));
        break;
    }
  }

  // The handler `by` declined (returned 0): `done` never runs and the callback is not the
  // host's to answer any more.
  void withdraw(std::string_view by) {
    std::lock_guard lock(mutex_);
    if (!answered_) {
      withdrawn_ = true;
      withdrawn_by_ = by;
      done_ = nullptr;
    }
  }

 private:
  enum class Taken { yes, repeated, withdrawn };

  Taken take(T value) {
    std::move_only_function<void(T)> done;
    {
      std::lock_guard lock(mutex_);
      if (withdrawn_) {
        return Taken::withdrawn;
      }
      if (answered_) {
        return Taken::repeated;
      }
      answered_ = true;
      done = std::move(done_);
    }
    // Outside the lock: `done` may release the last reference to the callback's owner.
    if (done) {
      done(std::move(value));
    }
    return Taken::yes;
  }

  std::mutex mutex_;
  std::move_only_function<void(T)> done_;
  T if_dropped_;
  bool answered_ = false;
  bool withdrawn_ = false;
  std::string_view withdrawn_by_;
};

// An object the framework lends the host for one callback only ("do not keep a reference
// outside of this callback"): a call on it after the loan ended is a fault.
class Loan {
 public:
  void end() { ended_.store(true); }
  void check(const Object& object) const {
    if (ended_.load()) {
      report_fault(fmt::format("call on {} #{} after the callback it was lent to returned",
                               object.kind(), object.id()));
    }
  }

 private:
  std::atomic<bool> ended_{false};
};

}  // namespace vt::standin
