// The sign-in window's delegate: sets the window up once it exists, loads the sign-in URL,
// tracks activation and asks the browser before the window may close. Every callback runs on
// the UI thread, so its fields need no lock.
#pragma once

#include <memory>
#include <string>

#include "include/capi/views/cef_browser_view_capi.h"
#include "include/capi/views/cef_window_capi.h"
#include "include/capi/views/cef_window_delegate_capi.h"

#include "cef_util/cef_ref.h"
#include "sign_in_page.h"
#include "window_focus.h"

namespace vt::cef_host {

inline constexpr cef_size_t SIGN_IN_WINDOW_SIZE = {560, 670};

class SignInWindowDelegate {
 public:
  using CType = cef_window_delegate_t;

  SignInWindowDelegate(SharedSignInPage page, CefRef<cef_browser_view_t> browser_view)
      : page_(std::move(page)),
        focus_(std::make_shared<WindowFocus>()),
        browser_view_(std::move(browser_view)) {}
  static void bind(cef_window_delegate_t& delegate);

  cef_size_t get_preferred_size(cef_view_t* view) noexcept;
  void on_window_created(cef_window_t* window) noexcept;
  void on_window_destroyed(cef_window_t* window) noexcept;
  void on_window_activation_changed(cef_window_t* window, int active) noexcept;
  cef_window_t* get_parent_window(cef_window_t* window, int* is_menu,
                                  int* can_activate_menu) noexcept;
  cef_rect_t get_initial_bounds(cef_window_t* window) noexcept;
  cef_show_state_t get_initial_show_state(cef_window_t* window) noexcept;
  // The window's form: framed, not resizable, maximizable or minimizable. Each answers 0.
  int answer_no(cef_window_t* window) noexcept;
  int get_titlebar_height(cef_window_t* window, float* titlebar_height) noexcept;
  cef_state_t accepts_first_mouse(cef_window_t* window) noexcept;
  // 1 unless the browser is there to be asked; then what try_close_browser says.
  int can_close(cef_window_t* window) noexcept;

 private:
  // The sign-in URL, loaded once the window is set up and the browser exists.
  SharedSignInPage page_;
  // has_been_active and the window, shared with the pending focus check.
  SharedWindowFocus focus_;
  CefRef<cef_browser_view_t> browser_view_;
};

CefRef<cef_window_delegate_t> create_window_delegate(SharedSignInPage page,
                                                     CefRef<cef_browser_view_t> browser_view);

}  // namespace vt::cef_host
