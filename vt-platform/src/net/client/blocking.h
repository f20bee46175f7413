// Runs one blocking function on a worker thread and resumes the awaiting coroutine on its own
// executor. The worker exists only for that call; used where the OS offers no asynchronous way
// to wait (a busy endpoint).
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <optional>
#include <utility>

namespace vt::platform {

template <class F>
auto run_blocking(F fn) -> asio::awaitable<decltype(fn())> {
  using R = decltype(fn());
  asio::thread_pool worker(1);
  std::optional<R> result;
  co_await asio::co_spawn(
      worker,
      [](F f, std::optional<R>* out) -> asio::awaitable<void> {
        out->emplace(f());
        co_return;
      }(std::move(fn), &result),
      asio::use_awaitable);
  worker.join();
  co_return std::move(*result);
}

}  // namespace vt::platform
