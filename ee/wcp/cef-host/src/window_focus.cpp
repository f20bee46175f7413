/*
 * Keeps the sign-in window in front through a chain of delayed checks. ensure_foreground either
 * ends the chain or posts a FocusCheckTask after the delay for its attempt. The task's execute
 * runs check_foreground, which raises and activates a still-inactive window and then calls
 * ensure_foreground with the next attempt. The shared WindowFocus carries the window and the
 * has_been_active flag between the window's delegate and whichever check is pending.
 */
#include "window_focus.h"

#include <fmt/format.h>

#include <chrono>

#include "cef_util/cef_handler.h"
#include "handler/ui_tasks.h"
#include "log/log.h"
#include "os/foreground.h"

namespace vt::cef_host {
namespace {

constexpr std::string_view LOG_TARGET = "vt_cef::foreground";

}  // namespace

std::string foreground_process_text() {
  const auto process_id = vt::os::foreground_process_id();
  // An empty optional prints as "None" and a pid as, for example, "Some(4120)", so a missing
  // foreground window is not mistaken for a pid.
  return process_id ? fmt::format("Some({})", *process_id) : std::string("None");
}

// On Windows the handle is a pointer and needs reinterpret_cast. Elsewhere it is an integer and
// static_cast is enough.
std::uintptr_t window_handle_value(cef_window_handle_t handle) noexcept {
#if defined(_WIN32)
  return reinterpret_cast<std::uintptr_t>(handle);
#else
  return static_cast<std::uintptr_t>(handle);
#endif
}

std::string describe_focus_state(cef_window_t* window) {
  // {:#x} prints the handle with a 0x prefix, while active and always_on_top appear as the
  // framework's integer results.
  return fmt::format("handle={:#x} active={} always_on_top={} foreground_pid={}",
                     window_handle_value(window->get_window_handle(window)),
                     window->is_active(window), window->is_always_on_top(window),
                     foreground_process_text());
}

void ensure_foreground(const SharedWindowFocus& focus, std::uint32_t attempt) {
  cef_window_t* w = focus->window.get();
  if (w == nullptr)
    return;
  const bool active = w->is_active(w) != 0;
  const bool closed = w->is_closed(w) != 0;
  // With five delays, attempt 5 is past the table and ends the chain. An active or closed window
  // ends it sooner.
  if (attempt >= FOCUS_CHECK_DELAYS_MS.size() || active || closed) {
    // The warning comes only for a window still open and inactive that was never reported active,
    // for example attempt 5 with all three flags false.
    if (closed || active || focus->has_been_active)
      return;
    VT_WARN(LOG_TARGET,
            "sign-in window is visible but never took focus \u2014 keystrokes are going "
            "elsewhere: {}",
            describe_focus_state(w));
    return;
  }
  // The task gets its own copy of the shared pointer, so focus outlives this call. Attempt 0 waits
  // 150 ms and attempt 4 waits 3000 ms.
  post_ui_task(make_handler<FocusCheckTask>(focus, attempt),
               std::chrono::milliseconds(FOCUS_CHECK_DELAYS_MS[attempt]));
}

void check_foreground(const SharedWindowFocus& focus, std::uint32_t attempt) {
  cef_window_t* w = focus->window.get();
  // A window the delegate has let go of, or one closed meanwhile, ends the chain without a log
  // record.
  if (w == nullptr || w->is_closed(w) != 0)
    return;
  if (w->is_active(w) != 0) {
    VT_INFO(LOG_TARGET, "sign-in window holds the foreground after {} retries", attempt);
    return;
  }
  VT_INFO(LOG_TARGET, "sign-in window still not focused, retry {}: {}", attempt,
          describe_focus_state(w));
  // Always-on-top is set only once, because later checks find it already set.
  if (w->is_always_on_top(w) == 0)
    w->set_always_on_top(w, 1);
  w->bring_to_top(w);
  w->activate(w);
  // Every failed check leads to at most one further post, or to the end of the chain.
  ensure_foreground(focus, attempt + 1);
}

void FocusCheckTask::bind(cef_task_t& task) {
  bind_slot<&FocusCheckTask::execute>(task.execute);
}

void FocusCheckTask::execute() noexcept {
  check_foreground(focus_, attempt_);
}

}  // namespace vt::cef_host
