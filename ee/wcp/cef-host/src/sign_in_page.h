// Loading the sign-in URL into the sign-in browser's main frame.
//
// The window delegate sets the window up and then asks for the browser; the framework may make
// a browser view's browser only after the view has joined the window, and reports it through the
// view's delegate. Whichever of the two comes second loads the page, once. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "include/capi/views/cef_browser_view_capi.h"
#include "include/capi/views/cef_browser_view_delegate_capi.h"

#include "cef_util/cef_ref.h"

namespace vt::cef_host {

class SignInPage {
 public:
  explicit SignInPage(std::string url) : url_(std::move(url)) {}

  // The window is shown: loads the page now if the view has its browser, else once it has.
  void on_window_ready(cef_browser_view_t& browser_view);
  // The framework made the view's browser. Borrows `browser`.
  void on_browser_created(cef_browser_t& browser);

 private:
  void load_into(cef_browser_t* browser);

  std::string url_;
  bool window_ready_ = false;
  bool loaded_ = false;
};

using SharedSignInPage = std::shared_ptr<SignInPage>;

// The browser view's delegate: passes the browser's creation on to the page. Every other
// callback keeps the framework's default.
class SignInBrowserViewDelegate {
 public:
  using CType = cef_browser_view_delegate_t;

  explicit SignInBrowserViewDelegate(SharedSignInPage page) : page_(std::move(page)) {}
  static void bind(cef_browser_view_delegate_t& delegate);

  void on_browser_created(cef_browser_view_t* browser_view, cef_browser_t* browser) noexcept;

 private:
  SharedSignInPage page_;
};

CefRef<cef_browser_view_delegate_t> create_browser_view_delegate(SharedSignInPage page);

}  // namespace vt::cef_host
