// Keeping the sign-in window in the foreground. Everything here runs on the UI thread.
//
// On the logon desktop another window can keep the keyboard focus after the sign-in window was
// shown and activated. The window is therefore checked again at growing intervals; each check
// that finds it inactive pushes it to the top and activates it again, and a window that never
// became active ends with one warning.
#pragma once

#include <cef/cef_task.h>
#include <cef/cef_view.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "cef_util/cef_ref.h"

namespace vt::cef_host {

// Delay before check n, in milliseconds; there is no check after the last.
inline constexpr std::array<std::int64_t, 5> FOCUS_CHECK_DELAYS_MS = {150, 400, 900, 1800, 3000};

// Set once the framework reported the sign-in window active; never reset. Shared between the
// window delegate and the pending focus check, on the UI thread only.
using ActiveFlag = std::shared_ptr<bool>;

// "Some(<pid>)" for the process owning the foreground window, "None" when there is none.
std::string foreground_process_text();

// "handle=0x.. active=N always_on_top=N foreground_pid=..".
std::string describe_focus_state(cef_window_t* window);

// Ends the checks when the window is active or closed, or after the last attempt (with the
// warning if it was never active); otherwise schedules check `attempt`.
void ensure_foreground(const CefRef<cef_window_t>& window, std::uint32_t attempt,
                       const ActiveFlag& has_been_active);

// One delayed check of the window.
class FocusCheckTask {
 public:
  using CType = cef_task_t;

  FocusCheckTask(CefRef<cef_window_t> window, ActiveFlag has_been_active, std::uint32_t attempt)
      : window_(std::move(window)),
        has_been_active_(std::move(has_been_active)),
        attempt_(attempt) {}
  static void bind(cef_task_t& task);
  void execute() noexcept;

 private:
  CefRef<cef_window_t> window_;
  ActiveFlag has_been_active_;
  std::uint32_t attempt_;
};

// The body of FocusCheckTask.
void check_foreground(const CefRef<cef_window_t>& window, const ActiveFlag& has_been_active,
                      std::uint32_t attempt);

}  // namespace vt::cef_host
