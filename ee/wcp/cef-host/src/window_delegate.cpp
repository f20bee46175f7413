/*
 * Implements the sign-in window delegate's callbacks and binds them into the framework's C
 * delegate table. Most window questions get fixed answers: no parent, zero initial bounds, not
 * modal, framed, not resizable. on_window_created attaches the browser view, centres and shows the
 * window on top, starts the foreground check through the shared WindowFocus, and only then tells
 * the page the window is ready. on_window_destroyed clears the shared window and the browser view,
 * so the pending focus check and later callbacks find them gone. can_close defers to the browser's
 * try_close_browser.
 */
#include "window_delegate.h"

#include "cef_util/cef_handler.h"
#include "cef_util/release_args.h"
#include "log/log.h"
#include "window_icon.h"

namespace vt::cef_host {
namespace {

constexpr std::string_view LOG_TARGET = "vt_cef::window";

// Upcasts by taking the address of the embedded base struct; this alone changes no reference
// count.
cef_view_t* as_view(cef_browser_view_t* browser_view) {
  return &browser_view->base;
}
cef_panel_t* as_panel(cef_window_t* window) {
  return &window->base;
}

}  // namespace

void SignInWindowDelegate::bind(cef_window_delegate_t& delegate) {
  cef_view_delegate_t& view = delegate.base.base;
  // The preferred-size slot belongs to the view delegate, two bases below the window delegate.
  bind_slot<&SignInWindowDelegate::get_preferred_size>(view.get_preferred_size);
  // The other view notifications and size questions keep the framework's defaults (no-ops and
  // zero sizes), as do the accelerator, key, theme, runtime-style and Linux-property slots.
  bind_slot<&SignInWindowDelegate::on_window_created>(delegate.on_window_created);
  bind_slot<&SignInWindowDelegate::on_window_destroyed>(delegate.on_window_destroyed);
  bind_slot<&SignInWindowDelegate::on_window_activation_changed>(
      delegate.on_window_activation_changed);
  bind_slot<&SignInWindowDelegate::get_parent_window>(delegate.get_parent_window);
  bind_slot<&SignInWindowDelegate::answer_no>(delegate.is_window_modal_dialog);
  bind_slot<&SignInWindowDelegate::get_initial_bounds>(delegate.get_initial_bounds);
  bind_slot<&SignInWindowDelegate::get_initial_show_state>(delegate.get_initial_show_state);
  bind_slot<&SignInWindowDelegate::answer_no>(delegate.is_frameless);
  bind_slot<&SignInWindowDelegate::answer_no>(delegate.with_standard_window_buttons);
  bind_slot<&SignInWindowDelegate::get_titlebar_height>(delegate.get_titlebar_height);
  bind_slot<&SignInWindowDelegate::accepts_first_mouse>(delegate.accepts_first_mouse);
  bind_slot<&SignInWindowDelegate::answer_no>(delegate.can_resize);
  bind_slot<&SignInWindowDelegate::answer_no>(delegate.can_maximize);
  bind_slot<&SignInWindowDelegate::answer_no>(delegate.can_minimize);
  bind_slot<&SignInWindowDelegate::can_close>(delegate.can_close);
}

cef_size_t SignInWindowDelegate::get_preferred_size(cef_view_t* view) noexcept {
  // Each callback here passes its framework arguments to release_args, except on_window_created,
  // which adopts the window into a CefRef to keep it.
  release_args(view);
  return SIGN_IN_WINDOW_SIZE;
}

void SignInWindowDelegate::on_window_created(cef_window_t* window_arg) noexcept {
  // Adopting takes over the reference passed in; the window outlives this call through
  // focus_->window.
  auto window = CefRef<cef_window_t>::adopt(window_arg);
  // If either is missing, the window is not set up and the page is never told it is ready.
  if (!window || !browser_view_) {
    VT_ERROR(LOG_TARGET, "sign-in window created without a window or a browser view");
    return;
  }
  cef_window_t* w = window.get();
  as_panel(w)->add_child_view(as_panel(w), as_view(browser_view_.share()));
  // Centres at the same fixed size that get_preferred_size reports.
  w->center_window(w, &SIGN_IN_WINDOW_SIZE);
  // The icon is set only when make_window_icon yields a non-empty reference.
  if (CefRef<cef_image_t> icon = make_window_icon()) {
    w->set_window_icon(w, icon.share());
    w->set_window_app_icon(w, icon.share());
  }
  w->set_always_on_top(w, 1);
  w->show(w);
  w->activate(w);
  cef_view_t* view = as_view(browser_view_.get());
  view->request_focus(view);
  VT_INFO(LOG_TARGET, "sign-in window shown, foreground_pid={}", foreground_process_text());

  // The window must be in the shared focus state before ensure_foreground starts, because the
  // pending check works through focus_->window.
  focus_->window = window;
  ensure_foreground(focus_, 0);

  // The page is told last, once the view is attached, shown and focused.
  page_->on_window_ready(*browser_view_.get());
}

void SignInWindowDelegate::on_window_destroyed(cef_window_t* window) noexcept {
  release_args(window);
  VT_INFO(LOG_TARGET, "sign-in window destroyed");
  // Nothing may call on the window from here on: the pending focus check finds it gone.
  focus_->window.reset();
  // With the browser view gone, can_close answers 1 from here on.
  browser_view_.reset();
}

void SignInWindowDelegate::on_window_activation_changed(cef_window_t* window, int active) noexcept {
  release_args(window);
  // has_been_active only ever goes from false to true; a deactivation does not clear it.
  if (active != 0)
    focus_->has_been_active = true;
  VT_INFO(LOG_TARGET, "sign-in window activation changed: active={} foreground_pid={}", active,
          foreground_process_text());
}

cef_window_t* SignInWindowDelegate::get_parent_window(cef_window_t* window, int* /*is_menu*/,
                                                      int* /*can_activate_menu*/) noexcept {
  release_args(window);
  return nullptr;
}

cef_rect_t SignInWindowDelegate::get_initial_bounds(cef_window_t* window) noexcept {
  release_args(window);
  // An all-zero rect; the window is placed later by center_window in on_window_created.
  return cef_rect_t{0, 0, 0, 0};
}

cef_show_state_t SignInWindowDelegate::get_initial_show_state(cef_window_t* window) noexcept {
  release_args(window);
  return static_cast<cef_show_state_t>(0);
}

int SignInWindowDelegate::answer_no(cef_window_t* window) noexcept {
  release_args(window);
  return 0;
}

int SignInWindowDelegate::get_titlebar_height(cef_window_t* window,
                                              float* /*titlebar_height*/) noexcept {
  release_args(window);
  return 0;
}

cef_state_t SignInWindowDelegate::accepts_first_mouse(cef_window_t* window) noexcept {
  release_args(window);
  return STATE_DEFAULT;
}

int SignInWindowDelegate::can_close(cef_window_t* window) noexcept {
  release_args(window);
  // Each missing link (view, browser, host) lets the window close at once, answering 1.
  if (!browser_view_)
    return 1;
  auto browser = CefRef<cef_browser_t>::adopt(browser_view_->get_browser(browser_view_.get()));
  if (!browser)
    return 1;
  auto host = CefRef<cef_browser_host_t>::adopt(browser->get_host(browser.get()));
  if (!host)
    return 1;
  // Otherwise the browser decides; an answer of 0 keeps the window open for now.
  return host->try_close_browser(host.get());
}

CefRef<cef_window_delegate_t> create_window_delegate(SharedSignInPage page,
                                                     CefRef<cef_browser_view_t> browser_view) {
  return make_handler<SignInWindowDelegate>(std::move(page), std::move(browser_view));
}

}  // namespace vt::cef_host
