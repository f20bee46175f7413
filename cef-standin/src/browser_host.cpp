/*
 * Backs a browser's cef_browser_host_t function table. Each slot finds the owning Browser through
 * a non-owning pointer, read under a lock, and forwards the close, focus and lookup calls to it.
 * Once detach has cleared that pointer, or the browser can no longer be retained, the slots give
 * neutral answers: nothing done, a null pointer or handle, or 1 for the close queries. The window
 * handle comes from the browser's view and that view's window.
 */
#include "api_rules.h"
#include "browser.h"
#include "desktop.h"
#include "request_context.h"

namespace vt::standin {

struct BrowserHost::Slots {
  static BrowserHost* self(cef_browser_host_t* c) { return object_of<BrowserHost>(c); }

  static cef_browser_t* CEF_CALLBACK get_browser(cef_browser_host_t* c) {
    return to_host(self(c)->browser());
  }
  static void CEF_CALLBACK close_browser(cef_browser_host_t* c, int force_close) {
    if (Ref<Browser> browser = self(c)->browser()) {
      browser->close(force_close != 0);
    }
  }
  // With no browser left the answer is 1, so a window's can_close lets it go. Otherwise try_close
  // starts a non-forced close and answers 0 until the browser reaches ready_to_close or closed.
  static int CEF_CALLBACK try_close_browser(cef_browser_host_t* c) {
    on_ui_thread("try_close_browser");
    Ref<Browser> browser = self(c)->browser();
    return browser ? browser->try_close() : 1;
  }
  static int CEF_CALLBACK is_ready_to_be_closed(cef_browser_host_t* c) {
    Ref<Browser> browser = self(c)->browser();
    // Both open and closing give 0; only a finished or missing browser gives 1.
    return !browser || browser->state() == Browser::State::ready_to_close ||
                   browser->state() == Browser::State::closed
               ? 1
               : 0;
  }
  static void CEF_CALLBACK set_focus(cef_browser_host_t* c, int focus) {
    if (Ref<Browser> browser = self(c)->browser()) {
      browser->set_focus(focus != 0);
    }
  }
  // Each link in the chain (browser, view, window) may be missing, and any gap yields handle 0.
  static cef_window_handle_t CEF_CALLBACK get_window_handle(cef_browser_host_t* c) {
    Ref<Browser> browser = self(c)->browser();
    Ref<BrowserViewBase> view = browser ? browser->view() : nullptr;
    Ref<WindowView> window = view ? view->window() : nullptr;
    return native_window_handle(window ? window->handle() : 0);
  }
  static cef_window_handle_t CEF_CALLBACK get_opener_window_handle(cef_browser_host_t*) {
    return 0;
  }
  static int CEF_CALLBACK has_view(cef_browser_host_t* c) {
    Ref<Browser> browser = self(c)->browser();
    return browser && browser->view() ? 1 : 0;
  }
  static cef_client_t* CEF_CALLBACK get_client(cef_browser_host_t* c) {
    Ref<Browser> browser = self(c)->browser();
    return browser ? browser->client().pass() : nullptr;
  }
  // Every browser answers with the one global request context, whichever host object is asked.
  static cef_request_context_t* CEF_CALLBACK get_request_context(cef_browser_host_t* c) {
    self(c);
    return to_host(global_request_context());
  }
};

BrowserHost::BrowserHost(Browser* browser) : Object(kKind, &c_), browser_(browser) {
  install_base(&c_.base, sizeof(c_));
  c_.get_browser = &Slots::get_browser;
  c_.close_browser = &Slots::close_browser;
  c_.try_close_browser = &Slots::try_close_browser;
  c_.is_ready_to_be_closed = &Slots::is_ready_to_be_closed;
  c_.set_focus = &Slots::set_focus;
  c_.get_window_handle = &Slots::get_window_handle;
  c_.get_opener_window_handle = &Slots::get_opener_window_handle;
  c_.has_view = &Slots::has_view;
  c_.get_client = &Slots::get_client;
  c_.get_request_context = &Slots::get_request_context;
}

// Reads browser_ under the same lock detach takes, so a read never overlaps the clear. After
// detach the result is null.
Ref<Browser> BrowserHost::browser() const {
  std::lock_guard lock(mutex_);
  return Ref<Browser>::retain_if_alive(browser_);
}

void BrowserHost::detach() {
  std::lock_guard lock(mutex_);
  browser_ = nullptr;
}

}  // namespace vt::standin
