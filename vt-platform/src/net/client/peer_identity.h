// The daemon identity check: a local endpoint anybody could have created is not trusted.
#pragma once

#include <cstdint>
#include <optional>

#include "net/client/io_error.h"

namespace vt::platform {

#ifdef _WIN32
// The pipe must be the administrators' (its owner and session), or this user's in a development
// run; see judge_pipe_server. `pipe` is a HANDLE of the client end.
std::optional<IoError> check_daemon_identity(void* pipe);
#else
// The socket's peer must run as root or under our own effective uid.
std::optional<IoError> check_daemon_identity(int socket_fd);

// The rule itself, separate from the socket query.
std::optional<IoError> judge_peer_uid(std::uint32_t peer_uid, std::uint32_t own_uid);
#endif

}  // namespace vt::platform
