/*
 * Implements the two daemon operations: starting an interactive sign-in and validating the
 * completion token. Each public overload resolves an endpoint, either the configured one or a
 * given DaemonEndpoint, and hands off to start_at or validate_at. Those build the request, run one
 * call through run_daemon_call under a deadline and the caller's stop token, and map the reply or
 * failure onto the header's result types. Deadlines come from the header constants unless
 * ScopedDaemonDeadlines has stored a positive override in the process-wide atomics, which
 * limits_of reads at every call.
 */
#include "sysd/sysd.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "config/config.h"
#include "grpc/run_daemon_call.h"
#include "grpc/stubs.h"
#include "log/log.h"
#include "url/url.h"

namespace vt::cef_host {
namespace {

using vt::platform::Response;
using vt::platform::SystemAuthInteractiveClient;
using vt::platform::SystemAuthTokenClient;

// Looked up with an exact, case-sensitive map find in completion_token.
constexpr std::string_view TOKEN_KEY = "vt-auth-ia-token";

// Milliseconds; 0 when no test has shortened them.
std::atomic<std::int64_t> g_start_deadline_override{0};
std::atomic<std::int64_t> g_token_deadline_override{0};

vt::platform::CallLimits limits_of(std::chrono::milliseconds deadline,
                                   const std::atomic<std::int64_t>& override_ms,
                                   std::stop_token stop) {
  // A stored 0 or negative value means no override, so the header constant applies; an override of
  // 200 makes the call end 200 ms from now instead of 60 s. The acquire load pairs with the
  // release stores in ScopedDaemonDeadlines.
  if (const std::int64_t ms = override_ms.load(std::memory_order_acquire); ms > 0)
    deadline = std::chrono::milliseconds(ms);
  // The deadline is absolute and taken at call time, so it bounds connecting and waiting as well
  // as the call itself.
  return vt::platform::CallLimits{vt::platform::CallLimits::Clock::now() + deadline,
                                  std::move(stop)};
}

vt::expected<InteractiveAuthAsyncResponse, ErrorReport> start_at(
    std::string endpoint, std::optional<std::string> login_hint, std::stop_token stop) {
  sys_auth::InteractiveAuthAsyncRequest request;
  // Without a hint the field stays unset, so the request carries no hint.
  if (login_hint)
    request.set_login_hint(std::move(*login_hint));
  auto answer = vt::platform::run_daemon_call<SystemAuthInteractiveClient,
                                              Response<sys_auth::InteractiveAuthAsyncResponse>>(
      std::move(endpoint),
      limits_of(START_SIGN_IN_DEADLINE, g_start_deadline_override, std::move(stop)),
      [request](SystemAuthInteractiveClient& client) {
        return client.interactive_auth_async(request);
      });
  // Only the failure's display text is kept; the original error object is dropped.
  if (!answer)
    return vt::unexpected(ErrorReport(answer.error().message()));
  auto& message = answer->message;
  // Moves the strings out of the decoded reply, which is discarded on return.
  return InteractiveAuthAsyncResponse{std::move(*message.mutable_url()),
                                      std::move(*message.mutable_header_token())};
}

TokenCheckOutcome validate_at(std::string endpoint, std::string_view completion_url,
                              std::stop_token stop) {
  auto token = completion_token(completion_url);
  // An unparsable URL or a missing token fails here, before any connection to the daemon is made.
  if (!token)
    return TokenCheckFailed{std::move(token).error()};
  sys_auth::TokenAuthRequest request;
  request.set_token(std::move(*token));
  auto answer =
      vt::platform::run_daemon_call<SystemAuthTokenClient, Response<sys_auth::TokenAuthResponse>>(
          std::move(endpoint),
          limits_of(TOKEN_CHECK_DEADLINE, g_token_deadline_override, std::move(stop)),
          [request](SystemAuthTokenClient& client) { return client.token_auth(request); });
  if (!answer)
    return TokenCheckFailed{ErrorReport(answer.error().message())};
  auto& message = answer->message;
  // The verdict rests on successful alone: an unsuccessful reply yields TokenRejected even when it
  // carries claims.
  if (!message.successful())
    return TokenRejected{};
  // A successful reply without claims still validates, with an empty user name.
  if (!message.has_token())
    return TokenValidated{};
  return TokenValidated{std::move(*message.mutable_token()->mutable_preferred_username())};
}

}  // namespace

std::string configured_endpoint() {
  const vt::platform::ConfigSource source = vt::platform::current_config_source();
  // call_once logs the reason at most once per process, while every call still returns the
  // endpoint from whatever configuration the source gives.
  if (source.set_aside_because) {
    static std::once_flag warned;
    std::call_once(warned, [&] {
      VT_WARN("vt_cef::sysd", "configuration file set aside, using the defaults: {}",
              *source.set_aside_because);
    });
  }
  return source.config.socket_default.resolve();
}

vt::expected<std::string, ErrorReport> completion_token(std::string_view completion_url) {
  auto url = vt::platform::parse_url(completion_url);
  if (!url)
    return vt::unexpected(ErrorReport(std::string(url.error().message())));
  auto pairs = vt::platform::query_map(*url);
  // With a repeated key the map holds one value; the tests expect the last occurrence, e.g.
  // "second" out of first and second.
  const auto found = pairs.find(std::string(TOKEN_KEY));
  if (found == pairs.end())
    return vt::unexpected(ErrorReport("failed to get token from URL"));
  return std::move(found->second);
}

// Stores both overrides in milliseconds; a zero duration leaves that deadline at its default,
// because limits_of ignores non-positive values.
ScopedDaemonDeadlines::ScopedDaemonDeadlines(std::chrono::milliseconds start_sign_in,
                                             std::chrono::milliseconds token_check) noexcept {
  g_start_deadline_override.store(start_sign_in.count(), std::memory_order_release);
  g_token_deadline_override.store(token_check.count(), std::memory_order_release);
}

// Resets both to 0, so later calls use the header constants again.
ScopedDaemonDeadlines::~ScopedDaemonDeadlines() {
  g_start_deadline_override.store(0, std::memory_order_release);
  g_token_deadline_override.store(0, std::memory_order_release);
}

vt::expected<InteractiveAuthAsyncResponse, ErrorReport> sys_auth_start_async(
    std::optional<std::string> login_hint, std::stop_token stop) {
  return start_at(configured_endpoint(), std::move(login_hint), std::move(stop));
}

vt::expected<InteractiveAuthAsyncResponse, ErrorReport> sys_auth_start_async(
    std::optional<std::string> login_hint, const DaemonEndpoint& endpoint, std::stop_token stop) {
  return start_at(endpoint.name, std::move(login_hint), std::move(stop));
}

TokenCheckOutcome sys_auth_validate_token(std::string_view completion_url, std::stop_token stop) {
  return validate_at(configured_endpoint(), completion_url, std::move(stop));
}

TokenCheckOutcome sys_auth_validate_token(std::string_view completion_url,
                                          const DaemonEndpoint& endpoint, std::stop_token stop) {
  return validate_at(endpoint.name, completion_url, std::move(stop));
}

}  // namespace vt::cef_host
