// The blocking routine of every daemon call: a private single-threaded io_context on the calling
// thread, one endpoint connection, one stub, one call, everything dropped before returning.
//
// Must not be called from a thread that is already running an io_context. No deadline: a daemon
// that accepts and never answers keeps the caller waiting until it closes the connection.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "base/expected.h"
#include "config/config.h"
#include "grpc/channel.h"
#include "grpc/daemon_client_error.h"
#include "grpc/status.h"
#include "net/client/pipe_client.h"

namespace vt::platform {
namespace detail {

template <class C, class R, class Call>
asio::awaitable<void> daemon_call_task(std::string pipe_name, Call call,
                                       std::optional<vt::expected<R, DaemonClientError>>* out) {
  auto channel = co_await connect_daemon_channel(std::move(pipe_name));
  if (!channel) {
    out->emplace(vt::unexpected(std::move(channel).error()));
    co_return;
  }
  C client(*channel);
  auto result = co_await call(client);
  if (result) {
    out->emplace(std::move(*result));
  } else {
    out->emplace(vt::unexpected(DaemonClientError::from_status(std::move(result).error())));
  }
}

std::string describe_exception(std::exception_ptr error);

}  // namespace detail

// `call` receives the stub C and yields asio::awaitable<vt::expected<R, Status>>. The daemon is
// reached at `pipe_name`.
template <class C, class R, class Call>
vt::expected<R, DaemonClientError> run_daemon_call(std::string pipe_name, Call call) {
  std::optional<vt::expected<R, DaemonClientError>> out;
  try {
    asio::io_context io(1);
    // asio brings up its I/O driver on first use; doing it here reports a runtime that cannot
    // be made (no descriptors left, say) as such rather than as a connect failure.
    { PipeStream driver(io); }
    asio::co_spawn(io, detail::daemon_call_task<C, R>(std::move(pipe_name), std::move(call), &out),
                   [&out](std::exception_ptr error) {
                     if (error && !out) {
                       out.emplace(vt::unexpected(
                           DaemonClientError::other(detail::describe_exception(error))));
                     }
                   });
    io.run();
  } catch (const std::system_error& error) {
    // The runtime itself could not be created or run.
    return vt::unexpected(DaemonClientError::other(error.code().message()));
  } catch (const std::exception& error) {
    return vt::unexpected(DaemonClientError::other(error.what()));
  }
  if (!out)
    return vt::unexpected(DaemonClientError::other("daemon call ended without a result"));
  return std::move(*out);
}

// The same, at the configured endpoint: socket_default of the process configuration.
template <class C, class R, class Call>
vt::expected<R, DaemonClientError> run_daemon_call(Call call) {
  return run_daemon_call<C, R>(current_config().socket_default.resolve(), std::move(call));
}

}  // namespace vt::platform
