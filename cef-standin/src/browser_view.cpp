/*
 * Implements cef_browser_view_t, a view that keeps a client, a start URL and an optional delegate
 * until it is given a parent inside a window. At that point it creates its Browser once, tells the
 * life-span handler and then the delegate, and loads the URL. The delegate's runtime-style choice
 * is fixed at construction. The browser ends either through on_window_destroying (finish) or
 * through on_browser_closed, which tells the delegate and detaches. abandon drops everything at
 * shutdown without calling the delegate. The exported functions check the call phase, the thread
 * and the struct size words before they make a view or look one up.
 */
#include "browser_view.h"

#include <fmt/core.h>

#include "api_rules.h"
#include "records.h"
#include "standin/export.h"
#include "threads.h"
#include "utf.h"

namespace vt::standin {

struct BrowserView::Slots {
  static BrowserView* self(cef_browser_view_t* c) { return object_of<BrowserView>(c); }

  static cef_browser_t* CEF_CALLBACK get_browser(cef_browser_view_t* c) {
    return to_host(self(c)->browser_);
  }
  static cef_runtime_style_t CEF_CALLBACK get_runtime_style(cef_browser_view_t* c) {
    return self(c)->style_;
  }
};

namespace {

// The framework's default is Chrome style; only a delegate that asks gets Alloy.
cef_runtime_style_t style_chosen_by(const HostRef<cef_browser_view_delegate_t>& delegate) {
  if (!delegate || delegate->get_browser_runtime_style == nullptr) {
    return CEF_RUNTIME_STYLE_CHROME;
  }
  // Any answer other than Alloy, the default value included, maps to Chrome style.
  return delegate->get_browser_runtime_style(delegate.get()) == CEF_RUNTIME_STYLE_ALLOY
             ? CEF_RUNTIME_STYLE_ALLOY
             : CEF_RUNTIME_STYLE_CHROME;
}

}  // namespace

BrowserView::BrowserView(HostRef<cef_client_t> client, std::string url,
                         HostRef<cef_browser_view_delegate_t> delegate)
    : BrowserViewBase(kKind, &c_.base),
      client_(std::move(client)),
      url_(std::move(url)),
      delegate_(std::move(delegate)),
      style_(style_chosen_by(delegate_)) {
  // cef_browser_view_t nests cef_view_t, which nests the ref-counted base, hence the double .base.
  install_base(&c_.base.base, sizeof(c_));
  install_view_slots();
  c_.get_browser = &Slots::get_browser;
  c_.get_runtime_style = &Slots::get_runtime_style;
}

BrowserView::~BrowserView() {
  if (browser_) {
    browser_->detach_view(this);
  }
}

cef_browser_view_t* BrowserView::browser_view_for_host() {
  add_host_ref();
  return &c_;
}

Ref<Browser> BrowserView::browser() const {
  return browser_;
}

cef_view_delegate_t* BrowserView::view_delegate() const {
  return delegate_ ? &delegate_->base : nullptr;
}

void BrowserView::set_parent(View* parent) {
  View::set_parent(parent);
  // The browser is made at most once: only when the view gets a non-null parent inside a window.
  // Later reparenting creates nothing.
  if (parent == nullptr || browser_made_ || !window()) {
    return;
  }
  // Set before creating, so a set_parent reached during creation cannot make a second browser.
  browser_made_ = true;
  if (!browser_creation_deferred()) {
    create_browser();
    return;
  }
  // If the window has closed by the time this runs, no browser is made, and browser_made_ stays
  // true so none ever is.
  post_closure(TID_UI, [view = Ref<BrowserView>::retain(this)] {
    const Ref<WindowView> window = view->window();
    if (window && !window->closed()) {
      view->create_browser();
    }
  });
}

void BrowserView::create_browser() {
  Ref<Browser> browser = Browser::create(client_, /*popup=*/false, this, style_);
  // From here on the Browser holds the client; the view drops its own reference.
  client_.reset();
  browser_ = browser;
  // The view's delegate hears of the browser after its life-span handler did.
  browser->notify_created();
  if (delegate_ && delegate_->on_browser_created != nullptr) {
    HostRef<cef_browser_view_delegate_t> delegate = delegate_;
    // The view pointer handed to the delegate carries a reference for the host to release. The
    // local copy of delegate_ keeps the delegate alive through the call.
    add_host_ref();
    delegate->on_browser_created(delegate.get(), c(), to_host(browser));
  }
  // An empty URL means the browser starts without a navigation.
  if (!url_.empty()) {
    browser->load(url_);
  }
}

void BrowserView::request_focus() {
  View::request_focus();
  if (browser_) {
    browser_->set_focus(true);
  }
}

void BrowserView::on_window_destroying() {
  if (Ref<Browser> browser = browser_) {
    // finish runs on_before_close now instead of waiting for a close request.
    browser->finish();
  }
}

void BrowserView::on_browser_closed() {
  // Moving browser_ out clears it first, so the destructor or a repeat call cannot detach the
  // browser a second time.
  Ref<Browser> browser = std::move(browser_);
  if (browser && delegate_ && delegate_->on_browser_destroyed != nullptr) {
    HostRef<cef_browser_view_delegate_t> delegate = delegate_;
    add_host_ref();
    delegate->on_browser_destroyed(delegate.get(), c(), to_host(browser));
  }
  if (browser) {
    browser->detach_view(this);
  }
}

void BrowserView::abandon() {
  // The delegate hears nothing here. The view detaches before the browser lets go of its own
  // references.
  if (Ref<Browser> browser = std::move(browser_)) {
    browser->detach_view(this);
    browser->abandon();
  }
  client_.reset();
  delegate_.reset();
}

}  // namespace vt::standin

extern "C" VT_STANDIN_API cef_browser_view_t* cef_browser_view_create(
    cef_client_t* client, const cef_string_t* url, const cef_browser_settings_t* settings,
    cef_dictionary_value_t* extra_info, cef_request_context_t* request_context,
    cef_browser_view_delegate_t* delegate) {
  using namespace vt::standin;
  note_call("cef_browser_view_create");
  // Client and delegate are adopted before any check, so every early return below drops both
  // references with the HostRefs.
  auto client_ref = HostRef<cef_client_t>::adopt(client, "cef_client_t");
  auto delegate_ref =
      HostRef<cef_browser_view_delegate_t>::adopt(delegate, "cef_browser_view_delegate_t");
  // The framework takes a reference with each; the stand-in keeps neither.
  if (extra_info != nullptr) {
    extra_info->base.release(&extra_info->base);
  }
  if (request_context != nullptr) {
    request_context->base.base.release(&request_context->base.base);
  }
  if (!may_call("cef_browser_view_create", Allowed::while_running) ||
      !on_ui_thread("cef_browser_view_create")) {
    return nullptr;
  }
  // The size word must equal this build's struct size exactly; a larger or a smaller struct is
  // refused.
  if (client_ref && client_ref->base.size != sizeof(cef_client_t)) {
    report_fault(fmt::format("cef_client_t size word is {}, expected {}", client_ref->base.size,
                             sizeof(cef_client_t)));
    return nullptr;
  }
  if (delegate_ref && delegate_ref->base.base.size != sizeof(cef_browser_view_delegate_t)) {
    report_fault(fmt::format("cef_browser_view_delegate_t size word is {}, expected {}",
                             delegate_ref->base.base.size, sizeof(cef_browser_view_delegate_t)));
    return nullptr;
  }
  if (take_call_failure("cef_browser_view_create")) {
    return nullptr;
  }
  if (settings == nullptr || settings->size != sizeof(cef_browser_settings_t)) {
    // A null settings pointer is reported with size 0.
    report_fault(fmt::format("cef_browser_settings_t size word is {}, expected {}",
                             settings == nullptr ? 0 : settings->size,
                             sizeof(cef_browser_settings_t)));
    return nullptr;
  }
  return to_host(make<BrowserView>(std::move(client_ref), to_utf8(url), std::move(delegate_ref)));
}

extern "C" VT_STANDIN_API cef_browser_view_t* cef_browser_view_get_for_browser(
    cef_browser_t* browser) {
  using namespace vt::standin;
  if (!may_call("cef_browser_view_get_for_browser", Allowed::while_running) ||
      !on_ui_thread("cef_browser_view_get_for_browser")) {
    // The argument's reference is the framework's to release, even when it refuses.
    if (browser != nullptr) {
      browser->base.release(&browser->base);
    }
    return nullptr;
  }
  // On this path the browser argument's reference is taken over by b.
  Ref<Browser> b = adopt_from_host<Browser>(browser);
  Ref<BrowserViewBase> view = b ? b->view() : nullptr;
  // The host gets a fresh reference to the view; a browser without a view gives null.
  return view ? to_host(Ref<BrowserView>::retain(view->as_browser_view())) : nullptr;
}
