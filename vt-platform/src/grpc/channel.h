// The connected gRPC channel to the daemon: one endpoint connection with a finished HTTP/2
// handshake. It lives for one call on the call's io_context.
#pragma once

#include <asio/awaitable.hpp>
#include <memory>
#include <string>

#include "base/expected.h"
#include "grpc/daemon_client_error.h"
#include "grpc/http2_connection.h"
#include "net/client/call_limits.h"

namespace vt::platform {

class Channel {
 public:
  Channel(std::unique_ptr<Http2Connection> connection, CallLimits::Clock::time_point deadline)
      : connection_(std::move(connection)), deadline_(deadline) {}

  Http2Connection& connection() { return *connection_; }
  // When the call on this channel must have its answer; the daemon is told.
  CallLimits::Clock::time_point deadline() const { return deadline_; }

 private:
  std::unique_ptr<Http2Connection> connection_;
  CallLimits::Clock::time_point deadline_;
};

// Logs the one connect event ("Connecting to GRPC socket" path="..."), opens the endpoint (a busy
// one waited for within `limits`) and completes the HTTP/2 handshake (:scheme "http", :authority
// ":123" on every request). Errors: socket_not_found when nothing listens there, otherwise
// transport naming `pipe_name`.
asio::awaitable<vt::expected<Channel, DaemonClientError>> connect_daemon_channel(
    std::string pipe_name, const CallLimits& limits);

}  // namespace vt::platform
