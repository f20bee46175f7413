// The connected gRPC channel to the daemon: one endpoint connection with a finished HTTP/2
// handshake. It lives for one call on the call's io_context.
#pragma once

#include <asio/awaitable.hpp>
#include <memory>
#include <string>

#include "base/expected.h"
#include "grpc/daemon_client_error.h"
#include "grpc/http2_connection.h"

namespace vt::platform {

class Channel {
 public:
  explicit Channel(std::unique_ptr<Http2Connection> connection)
      : connection_(std::move(connection)) {}

  Http2Connection& connection() { return *connection_; }

 private:
  std::unique_ptr<Http2Connection> connection_;
};

// Logs the one connect event ("Connecting to GRPC socket" path="..."), opens the endpoint and
// completes the HTTP/2 handshake (:scheme "http", :authority ":123" on every request). No timeout.
// Errors: socket_not_found when nothing listens there, otherwise transport naming `pipe_name`.
asio::awaitable<vt::expected<Channel, DaemonClientError>> connect_daemon_channel(
    std::string pipe_name);

}  // namespace vt::platform
