// The two daemon operations of the host: start an interactive sign-in, and validate the one-time
// token the sign-in page hands back. Both block the calling thread for one connect-and-call and
// keep no connection between calls; any thread that is not running an io_context. Each ends by its
// deadline, or at once when its `stop` is requested (the sign-in has ended meanwhile). Neither
// logs: the callers do. Tokens and URLs never appear in an error text.
#pragma once

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

#include "base/expected.h"

namespace vt::cef_host {

// Why a daemon operation failed; callers use only its display text.
class ErrorReport {
 public:
  explicit ErrorReport(std::string text) : text_(std::move(text)) {}
  // The display text of the error that caused the failure, unchanged.
  const std::string& message() const { return text_; }

 private:
  std::string text_;
};

// What InteractiveAuthAsync answered.
struct InteractiveAuthAsyncResponse {
  std::string url;           // the sign-in page to load
  std::string header_token;  // sent as "X-Vantorine-Platform-Auth-DTH" on every request
};

struct TokenValidated {
  std::string user_name;  // empty when the daemon sent no token claims
};
struct TokenRejected {};
struct TokenCheckFailed {
  ErrorReport error;
};
using TokenCheckOutcome = std::variant<TokenValidated, TokenRejected, TokenCheckFailed>;

// How long each daemon call may take, connecting and waiting for a busy endpoint included. The
// daemon answers both at once when it is healthy, but may first have to reach an identity
// provider over a slow network; a minute covers that, and past it the person at the logon screen
// is better served by an error to retry than by a window that never comes or never finishes.
// The daemon is told the deadline ("grpc-timeout").
inline constexpr std::chrono::seconds START_SIGN_IN_DEADLINE{60};
inline constexpr std::chrono::seconds TOKEN_CHECK_DEADLINE{60};

// Tests shorten the deadlines for the lifetime of one of these (never by sleeping through them).
class ScopedDaemonDeadlines {
 public:
  ScopedDaemonDeadlines(std::chrono::milliseconds start_sign_in,
                        std::chrono::milliseconds token_check) noexcept;
  ~ScopedDaemonDeadlines();
  ScopedDaemonDeadlines(const ScopedDaemonDeadlines&) = delete;
  ScopedDaemonDeadlines& operator=(const ScopedDaemonDeadlines&) = delete;
};

// Where the daemon is reached, when not at the configured endpoint (tests and tools).
struct DaemonEndpoint {
  std::string name;
};

// The configured daemon endpoint (the configuration file's, or the default). The first call
// logs, once, why a configuration file was set aside.
std::string configured_endpoint();

// Asks the daemon at the configured endpoint to start an interactive sign-in.
vt::expected<InteractiveAuthAsyncResponse, ErrorReport> sys_auth_start_async(
    std::optional<std::string> login_hint, std::stop_token stop = {});
vt::expected<InteractiveAuthAsyncResponse, ErrorReport> sys_auth_start_async(
    std::optional<std::string> login_hint, const DaemonEndpoint& endpoint,
    std::stop_token stop = {});

// Takes "vt-auth-ia-token" from the completion URL's query and has the daemon validate it.
TokenCheckOutcome sys_auth_validate_token(std::string_view completion_url,
                                          std::stop_token stop = {});
TokenCheckOutcome sys_auth_validate_token(std::string_view completion_url,
                                          const DaemonEndpoint& endpoint,
                                          std::stop_token stop = {});

// The token step alone: the last "vt-auth-ia-token" value of the URL's query, or
// "failed to get token from URL", or the URL parser's description.
vt::expected<std::string, ErrorReport> completion_token(std::string_view completion_url);

}  // namespace vt::cef_host
