/*
 * Turns a token check result into a sign-in outcome, routing the check through a process-wide
 * validator that tests can replace. check_completion loads the installed pointer and uses
 * sys_auth_validate_token when it is null. ScopedTokenValidator swaps its pointer in and puts the
 * previous one back on destruction, so nested scopes unwind in reverse order.
 */
#include "handler/token_check.h"

#include <atomic>
#include <string>
#include <variant>

#include "base/overloaded.h"

namespace vt::cef_host {
namespace {

// Null means the daemon call itself is used.
std::atomic<TokenValidator> installed_validator{nullptr};

}  // namespace

vt::platform::Outcome outcome_of(const TokenCheckOutcome& checked) {
  using vt::platform::Outcome;
  return std::visit(
      vt::Overloaded{
          [](const TokenValidated& validated) { return Outcome::username(validated.user_name); },
          [](const TokenRejected&) { return Outcome::error(std::string(TOKEN_REJECTED_TEXT)); },
          [](const TokenCheckFailed& failed) { return Outcome::error(failed.error.message()); },
      },
      checked);
}

TokenCheckOutcome check_completion(std::string_view completion_url, std::stop_token stop) {
  // The acquire load pairs with the release stores made by ScopedTokenValidator.
  if (const TokenValidator validator = installed_validator.load(std::memory_order_acquire))
    return validator(completion_url, std::move(stop));
  return sys_auth_validate_token(completion_url, std::move(stop));
}

vt::platform::Outcome check_completion_token(std::string_view completion_url,
                                             std::stop_token stop) {
  return outcome_of(check_completion(completion_url, std::move(stop)));
}

ScopedTokenValidator::ScopedTokenValidator(TokenValidator validator) noexcept
    : previous_(installed_validator.exchange(validator, std::memory_order_acq_rel)) {}

ScopedTokenValidator::~ScopedTokenValidator() {
  // Restores whatever was installed when this scope began, whatever is installed now.
  installed_validator.store(previous_, std::memory_order_release);
}

}  // namespace vt::cef_host
