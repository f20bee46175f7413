// The client end of the daemon's local endpoint: a Windows named pipe, or a Unix stream socket on
// POSIX systems. The connection is refused unless the peer runs as the system (LocalSystem on
// Windows) or, on POSIX, as root or as our own user.
#pragma once

#include <asio/awaitable.hpp>

#include "base/expected.h"
#include "config/config.h"
#include "net/client/io_error.h"

#ifdef _WIN32
#include <asio/windows/stream_handle.hpp>
#else
#include <asio/local/stream_protocol.hpp>
#endif

namespace vt::platform {

#ifdef _WIN32
using PipeStream = asio::windows::stream_handle;
#else
using PipeStream = asio::local::stream_protocol::socket;
#endif

// Resolves `name` for the running system and opens a duplex byte stream to it, registered with the
// calling coroutine's io_context. A busy endpoint is waited for without limit on a worker thread.
// Errors: not found (nothing listens there), Unsupported (not an endpoint name), PermissionDenied
// (the peer is not who the daemon must be), or the operating system's error.
asio::awaitable<vt::expected<PipeStream, IoError>> connect_pipe_client(const PlatformString& name);

}  // namespace vt::platform
