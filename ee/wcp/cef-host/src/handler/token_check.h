// The daemon's verdict on a completion URL, as the outcome the sign-in ends with.
//
// A seam: tests that have no daemon to ask put a function of their own in its place for the
// lifetime of a ScopedTokenCheck. Production code never installs one.
#pragma once

#include <string_view>

#include "result_frame/outcome.h"

namespace vt::cef_host {

inline constexpr std::string_view TOKEN_REJECTED_TEXT = "token validation failed";

// sys_auth_validate_token on `completion_url`: validated → `username` (empty when the daemon
// sent no token claims), rejected → `error` "token validation failed", failed → `error` with
// the failure's display text. Blocks until the daemon answers. Any thread.
vt::platform::Outcome check_completion_token(std::string_view completion_url);

using TokenCheck = vt::platform::Outcome (*)(std::string_view completion_url);

// While alive, check_completion_token calls `check` instead of the daemon; the previous one
// comes back on destruction. Install before the threads that complete a sign-in start.
class ScopedTokenCheck {
 public:
  explicit ScopedTokenCheck(TokenCheck check) noexcept;
  ~ScopedTokenCheck();
  ScopedTokenCheck(const ScopedTokenCheck&) = delete;
  ScopedTokenCheck& operator=(const ScopedTokenCheck&) = delete;

 private:
  TokenCheck previous_;
};

}  // namespace vt::cef_host
