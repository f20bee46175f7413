// The daemon's verdict on a completion URL, as the outcome the sign-in ends with.
//
// The daemon call is a seam: tests put a validator of their own in its place for the lifetime
// of a ScopedTokenValidator (one that asks a daemon at another endpoint, or none at all).
// Production code never installs one.
#pragma once

#include <stop_token>
#include <string_view>

#include "result_frame/outcome.h"
#include "sysd/sysd.h"

namespace vt::cef_host {

inline constexpr std::string_view TOKEN_REJECTED_TEXT = "token validation failed";

// validated → `username` (empty when the daemon sent no token claims), rejected → `error`
// "token validation failed", failed → `error` with the failure's display text.
vt::platform::Outcome outcome_of(const TokenCheckOutcome& checked);

// sys_auth_validate_token on `completion_url` (or the installed validator). Blocks until the
// daemon answers, its deadline passes or `stop` is requested. Any thread.
TokenCheckOutcome check_completion(std::string_view completion_url, std::stop_token stop = {});

// The same, reduced by outcome_of.
vt::platform::Outcome check_completion_token(std::string_view completion_url,
                                             std::stop_token stop = {});

using TokenValidator = TokenCheckOutcome (*)(std::string_view completion_url, std::stop_token stop);

// While alive, check_completion_token asks `validator` instead of sys_auth_validate_token; the
// previous one comes back on destruction. Install before the threads that complete a sign-in
// start.
class ScopedTokenValidator {
 public:
  explicit ScopedTokenValidator(TokenValidator validator) noexcept;
  ~ScopedTokenValidator();
  ScopedTokenValidator(const ScopedTokenValidator&) = delete;
  ScopedTokenValidator& operator=(const ScopedTokenValidator&) = delete;

 private:
  TokenValidator previous_;
};

}  // namespace vt::cef_host
