// When the phases of one sign-in happened, told on its outcome line so that a support engineer
// sees where the time went without the credential provider's side.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vt::cef_host {

class SignInTimeline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SignInTimeline(Clock::time_point started = Clock::now()) noexcept : started_(started) {}

  void start_call_answered(Clock::time_point at = Clock::now()) noexcept { answered_ = at; }
  // Only the first request counts: the page itself.
  void page_requested(Clock::time_point at = Clock::now()) noexcept {
    if (!page_requested_)
      page_requested_ = at;
  }
  void completion_seen(Clock::time_point at = Clock::now()) noexcept { completion_ = at; }
  void token_checked(Clock::time_point at = Clock::now()) noexcept { token_checked_ = at; }

  // "start call 12 ms, page requested at 40 ms, completion at 5012 ms, token check 7 ms", each
  // part only once it happened; times "at" count from the start of the sign-in.
  std::string text() const;
  // `story` followed by the text in parentheses, once anything happened.
  std::string told(std::string_view story) const;

 private:
  Clock::time_point started_;
  std::optional<Clock::time_point> answered_;
  std::optional<Clock::time_point> page_requested_;
  std::optional<Clock::time_point> completion_;
  std::optional<Clock::time_point> token_checked_;
};

}  // namespace vt::cef_host
