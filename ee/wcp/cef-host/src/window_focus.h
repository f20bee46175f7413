// Keeping the sign-in window in the foreground. Everything here runs on the UI thread.
//
// On the logon desktop another window can keep the keyboard focus after the sign-in window was
// shown and activated. The window is therefore checked again at growing intervals; each check
// that finds it inactive pushes it to the top and activates it again, and a window that never
// became active ends with one warning.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "include/capi/cef_task_capi.h"
#include "include/capi/views/cef_browser_view_capi.h"
#include "include/capi/views/cef_window_capi.h"

#include "cef_util/cef_ref.h"

namespace vt::cef_host {

// Delay before check n, in milliseconds; there is no check after the last.
inline constexpr std::array<std::int64_t, 5> FOCUS_CHECK_DELAYS_MS = {150, 400, 900, 1800, 3000};

// What the window delegate shares with its pending focus check, on the UI thread only.
struct WindowFocus {
  // Set once the framework reported the window active; never reset.
  bool has_been_active = false;
  // The window while it exists. The delegate lets go of it when the window is destroyed, as the
  // framework requires of every reference; a check that finds none ends without a word.
  CefRef<cef_window_t> window;
};
using SharedWindowFocus = std::shared_ptr<WindowFocus>;

// "Some(<pid>)" for the process owning the foreground window, "None" when there is none.
std::string foreground_process_text();

// The native window handle as a number: an HWND on Windows, an X window id on Linux.
std::uintptr_t window_handle_value(cef_window_handle_t handle) noexcept;

// "handle=0x.. active=N always_on_top=N foreground_pid=..".
std::string describe_focus_state(cef_window_t* window);

// Ends the checks when the window is active, closed or gone, or after the last attempt (with the
// warning if it was never active); otherwise schedules check `attempt`.
void ensure_foreground(const SharedWindowFocus& focus, std::uint32_t attempt);

// One delayed check of the window.
class FocusCheckTask {
 public:
  using CType = cef_task_t;

  FocusCheckTask(SharedWindowFocus focus, std::uint32_t attempt)
      : focus_(std::move(focus)), attempt_(attempt) {}
  static void bind(cef_task_t& task);
  void execute() noexcept;

 private:
  SharedWindowFocus focus_;
  std::uint32_t attempt_;
};

// The body of FocusCheckTask.
void check_foreground(const SharedWindowFocus& focus, std::uint32_t attempt);

}  // namespace vt::cef_host
