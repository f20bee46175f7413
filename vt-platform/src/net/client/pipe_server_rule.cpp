/*
 * Applies the named-pipe server rule to facts gathered elsewhere. It returns a permission_denied
 * IoError with a readable reason, or nothing when the server passes.
 */
#include "net/client/pipe_server_rule.h"

#include <fmt/format.h>

namespace vt::platform {
namespace {

constexpr std::string_view LOCAL_SYSTEM = "S-1-5-18";
constexpr std::string_view ADMINISTRATORS = "S-1-5-32-544";

std::string session_text(const std::optional<std::uint32_t>& session) {
  return session ? fmt::format("session {}", *session) : std::string("an unknown session");
}

}  // namespace

std::optional<IoError> judge_pipe_server(const PipeServerFacts& facts, std::string_view own_sid) {
  const bool host_is_local_system = own_sid == LOCAL_SYSTEM;
  // An unknown session compares unequal to 0, so it never counts as the administration case.
  const bool administration =
      (facts.owner_sid == LOCAL_SYSTEM || facts.owner_sid == ADMINISTRATORS) &&
      facts.session_id == 0u;
  // E.g. a user run whose pipe owner equals its own SID passes in any session; a LocalSystem host
  // gets no such exemption.
  const bool own_development_daemon = !host_is_local_system && facts.owner_sid == own_sid;
  if (!administration && !own_development_daemon) {
    return IoError::make(
        IoErrorKind::permission_denied,
        fmt::format("daemon pipe is owned by {} in {}, expected SYSTEM or Administrators in "
                    "session 0{}",
                    facts.owner_sid.empty() ? std::string("nobody") : facts.owner_sid,
                    session_text(facts.session_id),
                    host_is_local_system ? std::string() : fmt::format(" or {}", own_sid)));
  }
  // Checked after the owner rule and only when the process user was read, so an unreadable token
  // does not refuse.
  if (facts.process_user_sid && *facts.process_user_sid != LOCAL_SYSTEM &&
      *facts.process_user_sid != own_sid) {
    return IoError::make(IoErrorKind::permission_denied,
                         fmt::format("daemon pipe server runs as {}, expected LocalSystem or {}",
                                     *facts.process_user_sid, own_sid));
  }
  return std::nullopt;
}

}  // namespace vt::platform
