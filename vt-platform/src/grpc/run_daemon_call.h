// The blocking routine of every daemon call: the calling thread's own single-threaded io_context,
// one endpoint connection, one stub, one call; the connection and the call's state are dropped
// before returning.
//
// On POSIX a clean io_context stays with the thread for its next call: making asio's reactor (an
// epoll instance, an eventfd, a timerfd) and taking it down again cost more system calls than the
// call itself. Must not be called from a thread that is already running an io_context. The call's
// limits end it: at its deadline the answer is a DeadlineExceeded status, on a stop request a
// Cancelled one. Either way the io_context is dropped with whatever was still in flight, which
// closes the connection; a busy-endpoint wait notices within one slice (net/client/call_limits.h).
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>

#include "base/expected.h"
#include "config/config.h"
#include "grpc/channel.h"
#include "grpc/daemon_client_error.h"
#include "grpc/status.h"
#include "net/client/call_limits.h"
#include "net/client/pipe_client.h"
#include "os/error_text.h"

namespace vt::platform {
namespace detail {

template <class C, class R, class Call>
asio::awaitable<void> daemon_call_task(std::string pipe_name, CallLimits limits, Call call,
                                       std::optional<vt::expected<R, DaemonClientError>>* out) {
  auto channel = co_await connect_daemon_channel(pipe_name, limits);
  if (!channel) {
    out->emplace(vt::unexpected(std::move(channel).error()));
    co_return;
  }
  C client(*channel);
  auto result = co_await call(client);
  if (result) {
    out->emplace(std::move(*result));
  } else if (const auto& silent = channel->connection().failed_before_daemon_spoke()) {
    // The daemon went away before it sent anything: the channel was never up.
    out->emplace(vt::unexpected(classify_connect_failure(std::move(pipe_name), *silent)));
  } else {
    out->emplace(vt::unexpected(DaemonClientError::from_status(std::move(result).error())));
  }
}

std::string describe_exception(std::exception_ptr error);

// The error of a call its limits ended: Cancelled after a stop request, else DeadlineExceeded.
DaemonClientError limits_error(const CallLimits& limits);

// The io_context for one call, with its I/O driver up: the one the calling thread kept from its
// last call, or a new one.
std::unique_ptr<asio::io_context> take_io_context();

// Ends a call's use of its io_context. A clean one (run out of work) may stay with the thread for
// its next call; one the call's limits cut still holds what was in flight and is dropped with it.
void give_back_io_context(std::unique_ptr<asio::io_context> io, bool clean);

}  // namespace detail

// `call` receives the stub C and yields asio::awaitable<vt::expected<R, Status>>. The daemon is
// reached at `pipe_name`; `limits` bound the whole call.
template <class C, class R, class Call>
vt::expected<R, DaemonClientError> run_daemon_call(std::string pipe_name, const CallLimits& limits,
                                                   Call call) {
  std::optional<vt::expected<R, DaemonClientError>> out;
  try {
    std::unique_ptr<asio::io_context> io = detail::take_io_context();
    {
      // io_context::stop is safe from any thread: the call ends at its next step.
      const std::stop_callback on_stop(limits.stop, [&context = *io] { context.stop(); });
      asio::co_spawn(
          *io, detail::daemon_call_task<C, R>(std::move(pipe_name), limits, std::move(call), &out),
          [&out](std::exception_ptr error) {
            if (error && !out) {
              out.emplace(
                  vt::unexpected(DaemonClientError::other(detail::describe_exception(error))));
            }
          });
      io->run_until(limits.deadline);
    }
    const bool clean = io->stopped() && !limits.over();
    detail::give_back_io_context(std::move(io), clean);
    // Unfinished, or failed as the limits ran out (a busy-endpoint wait gives up then): the
    // limits are the reason.
    if (!out || (!out->has_value() && limits.over()))
      out.emplace(vt::unexpected(detail::limits_error(limits)));
  } catch (const std::system_error& error) {
    // The runtime itself could not be created or run.
    return vt::unexpected(DaemonClientError::other(vt::os::error_text(error.code())));
  } catch (const std::exception& error) {
    return vt::unexpected(DaemonClientError::other(error.what()));
  }
  return std::move(*out);
}

// The same, at the configured endpoint: socket_default of the process configuration.
template <class C, class R, class Call>
vt::expected<R, DaemonClientError> run_daemon_call(const CallLimits& limits, Call call) {
  return run_daemon_call<C, R>(current_config().socket_default.resolve(), limits, std::move(call));
}

}  // namespace vt::platform
