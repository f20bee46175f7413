// Whether the framework may be called from a thread it does not own.
//
// The control-pipe watcher wakes whenever the credential provider writes or goes away: before
// cef_initialize has returned, while the sign-in runs, or after cef_shutdown, when any call into
// the framework is forbidden. It reaches the framework only through `while_running`, which the
// entry routine opens once the framework runs and closes before shutting it down; closing waits
// for a call in flight, so none overlaps the shutdown.
#pragma once

#include <shared_mutex>
#include <utility>

namespace vt::cef_host::framework_gate {

namespace detail {
std::shared_mutex& mutex() noexcept;
bool& running() noexcept;  // guarded by mutex()
}  // namespace detail

// After cef_initialize returned 1. Main thread.
void open() noexcept;
// Before cef_shutdown; waits for calls made under while_running. Main thread, not from inside
// while_running.
void close() noexcept;

// Runs `call` if the framework runs, holding the gate open meanwhile; false when it did not run.
// Any thread.
template <class Call>
bool while_running(Call&& call) {
  std::shared_lock lock(detail::mutex());
  if (!detail::running())
    return false;
  std::forward<Call>(call)();
  return true;
}

}  // namespace vt::cef_host::framework_gate
