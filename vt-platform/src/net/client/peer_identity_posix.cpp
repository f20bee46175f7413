/*
 * Checks the Unix socket's peer: SO_PEERCRED gives the uid the kernel recorded for the listening
 * process, and judge_peer_uid accepts only uid 0 or this process's effective uid.
 */
#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "net/client/peer_identity.h"

namespace vt::platform {

std::optional<IoError> judge_peer_uid(std::uint32_t peer_uid, std::uint32_t own_uid) {
  // E.g. peer 0, or peer 1000 with own uid 1000, passes; peer 65534 with own uid 1000 is refused.
  if (peer_uid == 0 || peer_uid == own_uid)
    return std::nullopt;
  return IoError::make(
      IoErrorKind::permission_denied,
      fmt::format("daemon peer runs as uid {}, expected root or uid {}", peer_uid, own_uid));
}

std::optional<IoError> check_daemon_identity(int socket_fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    return IoError::from_os({errno, std::system_category()});
  }
  return judge_peer_uid(peer.uid, ::geteuid());
}

}  // namespace vt::platform
