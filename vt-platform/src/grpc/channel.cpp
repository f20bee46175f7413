/*
 * Opens the daemon's pipe endpoint, wraps the stream in an Http2Connection and runs its handshake,
 * turning a failure at either stage into a DaemonClientError through classify_connect_failure.
 */
#include "grpc/channel.h"

#include "log/log.h"
#include "net/client/pipe_client.h"

namespace vt::platform {

asio::awaitable<vt::expected<Channel, DaemonClientError>> connect_daemon_channel(
    std::string pipe_name, const CallLimits& limits) {
  VT_DEBUG("vt_platform::grpc", "Connecting to GRPC socket path={}", quote_text(pipe_name));
  PlatformString endpoint;
  // Only the fallback member is filled, so the pipe name is used as given.
  endpoint.fallback = pipe_name;
  auto stream = co_await connect_pipe_client(endpoint, limits);
  if (!stream) {
    co_return vt::unexpected(classify_connect_failure(
        std::move(pipe_name),
        ConnectFailure{ConnectFailure::Stage::connect, std::move(stream).error(), {}}));
  }
  auto connection = std::make_unique<Http2Connection>(std::move(*stream));
  auto handshake = co_await connection->handshake();
  if (!handshake) {
    co_return vt::unexpected(
        classify_connect_failure(std::move(pipe_name), std::move(handshake).error()));
  }
  // The deadline travels with the channel so the call made on it can send it on.
  co_return Channel(std::move(connection), limits.deadline);
}

}  // namespace vt::platform
