/*
 * Loads the sign-in URL once, whichever of two events comes second: the window being ready and the
 * framework creating the view's browser. The window delegate reports the first through
 * on_window_ready; the browser view delegate, bound with bind_slot, passes the second on to the
 * shared page. Both paths end in load_into.
 */
#include "sign_in_page.h"

#include "cef_util/cef_handler.h"
#include "cef_util/cef_string.h"
#include "cef_util/release_args.h"
#include "log/log.h"

namespace vt::cef_host {
namespace {

constexpr std::string_view LOG_TARGET = "vt_cef::window";

}  // namespace

void SignInPage::on_window_ready(cef_browser_view_t& browser_view) {
  window_ready_ = true;
  // A null browser here is not an error: window_ready_ is already set, so on_browser_created loads
  // the page when the browser arrives.
  const auto browser = CefRef<cef_browser_t>::adopt(browser_view.get_browser(&browser_view));
  if (!browser) {
    VT_INFO(LOG_TARGET, "no browser yet; the sign-in URL loads once it exists");
    return;
  }
  load_into(browser.get());
}

void SignInPage::on_browser_created(cef_browser_t& browser) {
  // Before the window is ready nothing loads yet, and once loaded_ is set a later report changes
  // nothing.
  if (window_ready_ && !loaded_)
    load_into(&browser);
}

void SignInPage::load_into(cef_browser_t* browser) {
  // Set before the frame check, so a browser without a main frame is not tried a second time.
  loaded_ = true;
  const auto frame = CefRef<cef_frame_t>::adopt(browser->get_main_frame(browser));
  if (!frame) {
    VT_ERROR(LOG_TARGET, "no main frame to load the sign-in URL into");
    return;
  }
  const CefString url(url_);
  frame->load_url(frame.get(), url.get());
  VT_INFO(LOG_TARGET, "loading the sign-in URL");
}

void SignInBrowserViewDelegate::bind(cef_browser_view_delegate_t& delegate) {
  bind_slot<&SignInBrowserViewDelegate::on_browser_created>(delegate.on_browser_created);
}

void SignInBrowserViewDelegate::on_browser_created(cef_browser_view_t* browser_view,
                                                   cef_browser_t* browser) noexcept {
  // Adopted so the reference passed in is released on return; the page only borrows the browser.
  const auto created = CefRef<cef_browser_t>::adopt(browser);
  release_args(browser_view);
  if (created)
    page_->on_browser_created(*created.get());
}

CefRef<cef_browser_view_delegate_t> create_browser_view_delegate(SharedSignInPage page) {
  return make_handler<SignInBrowserViewDelegate>(std::move(page));
}

}  // namespace vt::cef_host
