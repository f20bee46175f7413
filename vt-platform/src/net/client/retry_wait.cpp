/*
 * Sleeps one retry interval, shortened to the deadline, on the caller's executor. The timer's
 * error is ignored and the limits are checked again after waking, so a stop request is seen within
 * one interval.
 */
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "net/client/pipe_client.h"

namespace vt::platform {

asio::awaitable<bool> wait_before_retry(const CallLimits& limits) {
  if (limits.over())
    co_return false;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(limits.next_wait(BUSY_RETRY_INTERVAL));
  std::error_code ignored;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  co_return !limits.over();
}

}  // namespace vt::platform
