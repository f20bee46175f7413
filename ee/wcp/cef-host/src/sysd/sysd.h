// The two daemon operations of the host: start an interactive sign-in, and validate the one-time
// token the sign-in page hands back. Both block the calling thread for one connect-and-call (no
// time limit) and keep nothing between calls; any thread that is not running an io_context.
// Neither logs: the callers do. Tokens and URLs never appear in an error text.
#pragma once

#include <optional>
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

// Where the daemon is reached, when not at the configured endpoint (tests and tools).
struct DaemonEndpoint {
  std::string name;
};

// Asks the daemon at the configured endpoint to start an interactive sign-in.
vt::expected<InteractiveAuthAsyncResponse, ErrorReport> sys_auth_start_async(
    std::optional<std::string> login_hint);
vt::expected<InteractiveAuthAsyncResponse, ErrorReport> sys_auth_start_async(
    std::optional<std::string> login_hint, const DaemonEndpoint& endpoint);

// Takes "vt-auth-ia-token" from the completion URL's query and has the daemon validate it.
TokenCheckOutcome sys_auth_validate_token(std::string_view completion_url);
TokenCheckOutcome sys_auth_validate_token(std::string_view completion_url,
                                          const DaemonEndpoint& endpoint);

// The token step alone: the last "vt-auth-ia-token" value of the URL's query, or
// "failed to get token from URL", or the URL parser's description.
vt::expected<std::string, ErrorReport> completion_token(std::string_view completion_url);

}  // namespace vt::cef_host
