/*
 * Keeps the gate's shared mutex and running flag as function-local statics. open and close set the
 * flag under an exclusive lock, so close waits until every while_running call holding the shared
 * lock has returned.
 */
#include "handler/framework_gate.h"

#include <mutex>

namespace vt::cef_host::framework_gate {

namespace detail {

std::shared_mutex& mutex() noexcept {
  static std::shared_mutex instance;
  return instance;
}

bool& running() noexcept {
  static bool instance = false;
  return instance;
}

}  // namespace detail

void open() noexcept {
  std::unique_lock lock(detail::mutex());
  detail::running() = true;
}

void close() noexcept {
  std::unique_lock lock(detail::mutex());
  detail::running() = false;
}

}  // namespace vt::cef_host::framework_gate
