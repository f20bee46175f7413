// Test helper: connect_pipe_client() run to its end on a test's own io_context.
#pragma once

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <optional>
#include <string>

#include "net/client/pipe_client.h"

namespace vt::platform::testing {

// A name with only fallback set, for tests that pass a socket path directly.
inline PlatformString endpoint(const std::string& path) {
  PlatformString name;
  name.fallback = path;
  return name;
}

// Runs the connect with default limits until io has no work left, then restarts io so the next
// call can run it again. out is filled because the coroutine has finished by then.
inline vt::expected<PipeStream, IoError> connect_blocking(asio::io_context& io,
                                                          const std::string& path) {
  using Result = vt::expected<PipeStream, IoError>;
  std::optional<Result> out;
  asio::co_spawn(
      io,
      [](std::string where, std::optional<Result>* result) -> asio::awaitable<void> {
        result->emplace(co_await connect_pipe_client(endpoint(where)));
      }(path, &out),
      asio::detached);
  io.run();
  io.restart();
  return std::move(*out);
}

}  // namespace vt::platform::testing
