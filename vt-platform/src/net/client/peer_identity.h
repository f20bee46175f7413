// The daemon identity check: a local endpoint anybody could have created is not trusted.
#pragma once

#include <cstdint>
#include <optional>

#include "net/client/io_error.h"

namespace vt::platform {

#ifdef _WIN32
// The pipe's server process must run as LocalSystem or as the user this process runs as. `pipe`
// is a HANDLE of the client end.
std::optional<IoError> check_daemon_identity(void* pipe);

// The rule itself, separate from the token queries. Both arguments are SIDs (PSID).
std::optional<IoError> judge_server_sid(void* server_sid, void* own_sid);
#else
// The socket's peer must run as root or under our own effective uid.
std::optional<IoError> check_daemon_identity(int socket_fd);

// The rule itself, separate from the socket query.
std::optional<IoError> judge_peer_uid(std::uint32_t peer_uid, std::uint32_t own_uid);
#endif

}  // namespace vt::platform
