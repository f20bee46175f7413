// What bounds one daemon call, from its connect to its answer.
#pragma once

#include <chrono>
#include <stop_token>

namespace vt::platform {

struct CallLimits {
  using Clock = std::chrono::steady_clock;

  // Connecting, waiting for a busy endpoint and the answer all end by then.
  Clock::time_point deadline = Clock::time_point::max();
  // A stop request ends the call at once.
  std::stop_token stop;

  bool over() const { return stop.stop_requested() || Clock::now() >= deadline; }

  // `interval`, cut short at the deadline.
  std::chrono::milliseconds next_wait(std::chrono::milliseconds interval) const {
    const auto now = Clock::now();
    if (now >= deadline)
      return std::chrono::milliseconds(0);
    if (deadline - now >= interval)
      return interval;
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
  }
};

// How often a busy endpoint (every instance or backlog slot taken) is tried again. A timer on the
// call's own io_context rather than a blocking wait, so a stop request or the deadline ends the
// wait at once; a slot that frees is taken within this.
inline constexpr std::chrono::milliseconds BUSY_RETRY_INTERVAL{10};

}  // namespace vt::platform
