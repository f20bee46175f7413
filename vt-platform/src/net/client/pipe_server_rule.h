// Who may serve the daemon's named pipe, decided from what Windows says of the pipe and its
// server. Kept apart from the Win32 calls so the rule is tested on every platform with made
// identities (Wine runs everything as one user and nothing as LocalSystem).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/client/io_error.h"

namespace vt::platform {

struct PipeServerFacts {
  // The pipe object's owner, read through our own client handle: fixed when the server made
  // the pipe, so it cannot be recycled the way a process id can.
  std::string owner_sid;
  // GetNamedPipeServerSessionId; nothing when the system could not tell. Services run in 0.
  std::optional<std::uint32_t> session_id;
  // The second opinion: the user of the process GetNamedPipeServerProcessId names, when its
  // token could be read (an ordinary user cannot read a LocalSystem process's token).
  std::optional<std::string> process_user_sid;
};

// The pipe must be owned by SYSTEM or the Administrators group and served from session 0; when
// this host is not LocalSystem itself (a development run) a pipe of its own user also passes.
// A second opinion that names another user than LocalSystem or ours refuses it even then.
// `own_sid` is this process's user.
std::optional<IoError> judge_pipe_server(const PipeServerFacts& facts, std::string_view own_sid);

}  // namespace vt::platform
