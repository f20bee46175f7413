#include "handler/token_check.h"

#include <atomic>
#include <string>

namespace vt::cef_host {
namespace {

std::atomic<TokenCheck> installed_check{nullptr};

vt::platform::Outcome ask_daemon(std::string_view /*completion_url*/) {
  // The daemon client is not part of this build yet: fail the sign-in rather than pass it.
  return vt::platform::Outcome::error(std::string("daemon client not available"));
}

}  // namespace

vt::platform::Outcome check_completion_token(std::string_view completion_url) {
  if (const TokenCheck check = installed_check.load(std::memory_order_acquire))
    return check(completion_url);
  return ask_daemon(completion_url);
}

ScopedTokenCheck::ScopedTokenCheck(TokenCheck check) noexcept
    : previous_(installed_check.exchange(check, std::memory_order_acq_rel)) {}

ScopedTokenCheck::~ScopedTokenCheck() {
  installed_check.store(previous_, std::memory_order_release);
}

}  // namespace vt::cef_host
