// The client end of the daemon's local endpoint: a Windows named pipe, or a Unix stream socket on
// POSIX systems. The connection is refused unless the peer runs as the system (LocalSystem on
// Windows) or, on POSIX, as root or as our own user.
#pragma once

#include <asio/awaitable.hpp>

#include "base/expected.h"
#include "config/config.h"
#include "net/client/call_limits.h"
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
// calling coroutine's io_context. A busy endpoint is tried again every BUSY_RETRY_INTERVAL while
// `limits` allow (TimedOut once they are over). Errors: not found (nothing listens there),
// Unsupported (not an endpoint name), PermissionDenied (the peer is not who the daemon must be),
// or the operating system's error.
asio::awaitable<vt::expected<PipeStream, IoError>> connect_pipe_client(
    const PlatformString& name, const CallLimits& limits = {});

// Waits BUSY_RETRY_INTERVAL (cut at the deadline) on the calling coroutine's io_context; false
// when the limits are over, before or after the wait.
asio::awaitable<bool> wait_before_retry(const CallLimits& limits);

}  // namespace vt::platform
