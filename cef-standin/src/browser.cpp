/*
 * Keeps each browser's state and the C struct the host calls through. Browser::create registers a
 * browser in a process-wide registry, the Slots functions turn the host's calls into member calls,
 * and finish runs the close sequence of on_before_close, the engine's notice, the view's notice
 * and the dropping of references. Fields shared between threads are guarded by mutex_, while
 * state_, view_ and gone_for_host_ are changed atomically. At cef_shutdown, end_browser_cycle
 * abandons any browser still open, with a fault, and keeps every browser's info until
 * begin_browser_cycle forgets it.
 */
#include "browser.h"

#include <fmt/core.h>

#include <vector>

#include "engine.h"
#include "live_registry.h"
#include "records.h"
#include "request.h"
#include "threads.h"

namespace vt::standin {
namespace {

// Browser ids start at 1 and keep growing across cycles, so an id is never reused within the
// process.
std::atomic<int> g_next_browser_id{1};

using BrowserRegistry = LiveRegistry<Browser, BrowserInfo>;

BrowserRegistry& browser_registry() {
  // The registry is never deleted, so it stays usable while statics are being destroyed.
  static auto* instance = new BrowserRegistry;
  return *instance;
}

}  // namespace

void end_browser_cycle() {
  // take_all empties the registry, and each info is read after abandon, so it records closed as
  // true.
  std::vector<Ref<Browser>> browsers = browser_registry().take_all();
  std::vector<BrowserInfo> infos;
  for (auto& browser : browsers) {
    if (browser->state() != Browser::State::closed) {
      report_fault(fmt::format("browser {} still open at cef_shutdown", browser->identifier()));
      browser->abandon();
    }
    infos.push_back(browser->info());
  }
  browser_registry().keep_last_cycle(std::move(infos));
}

void begin_browser_cycle() {
  browser_registry().forget_last_cycle();
}

std::vector<Ref<Browser>> all_browsers() {
  return browser_registry().all();
}

struct Browser::Slots {
  // For is_valid, get_identifier and is_same, which stay allowed after on_before_close.
  static Browser* self(cef_browser_t* c) { return object_of<Browser>(c); }
  // For every other slot.
  static Browser* live(cef_browser_t* c) {
    // The fault is recorded but the browser is still returned, so the call goes on after
    // on_before_close.
    Browser* browser = object_of<Browser>(c);
    if (browser->gone_for_host()) {
      report_fault(
          fmt::format("call on {} #{} after on_before_close", browser->kind(), browser->id()));
    }
    return browser;
  }

  static int CEF_CALLBACK is_valid(cef_browser_t* c) {
    return self(c)->state() != State::closed ? 1 : 0;
  }
  static cef_browser_host_t* CEF_CALLBACK get_host(cef_browser_t* c) {
    return to_host(live(c)->host());
  }
  // can_go_back, go_back, is_loading and stop_load give fixed answers: there is no history and no
  // load in progress.
  static int CEF_CALLBACK can_go_back(cef_browser_t*) { return 0; }
  static void CEF_CALLBACK go_back(cef_browser_t*) {}
  static int CEF_CALLBACK is_loading(cef_browser_t*) { return 0; }
  static void CEF_CALLBACK reload(cef_browser_t* c) {
    Browser* browser = live(c);
    if (auto frame = browser->main_frame()) {
      browser->load(frame->url());
    }
  }
  static void CEF_CALLBACK stop_load(cef_browser_t*) {}
  static int CEF_CALLBACK get_identifier(cef_browser_t* c) { return self(c)->id_; }
  static int CEF_CALLBACK is_same(cef_browser_t* c, cef_browser_t* that) {
    // The reference the host passed in is adopted, and it is released when this slot returns.
    Ref<Browser> other = adopt_from_host<Browser>(that);
    return other.get() == self(c) ? 1 : 0;
  }
  static int CEF_CALLBACK is_popup(cef_browser_t* c) { return live(c)->popup_ ? 1 : 0; }
  static int CEF_CALLBACK has_document(cef_browser_t* c) {
    auto frame = live(c)->main_frame();
    return frame && !frame->url().empty() ? 1 : 0;
  }
  static cef_frame_t* CEF_CALLBACK get_main_frame(cef_browser_t* c) {
    // When take_call_failure reports a failure for this slot, the host gets null instead of the
    // frame.
    if (take_call_failure("get_main_frame"))
      return nullptr;
    return to_host(live(c)->main_frame());
  }
  static cef_frame_t* CEF_CALLBACK get_focused_frame(cef_browser_t* c) {
    Browser* browser = live(c);
    std::lock_guard lock(browser->mutex_);
    // An unfocused browser reports no focused frame, and the main frame is its only frame.
    return browser->focused_ ? to_host(browser->main_frame_) : nullptr;
  }
  static size_t CEF_CALLBACK get_frame_count(cef_browser_t*) { return 1; }
};

Browser::Browser(HostRef<cef_client_t> client, bool popup, BrowserViewBase* view,
                 cef_runtime_style_t style)
    : Object(kKind, &c_),
      id_(g_next_browser_id.fetch_add(1)),
      popup_(popup),
      style_(style),
      client_(std::move(client)),
      view_(view) {
  // install_base records sizeof(c_) as the size word of the struct handed to the host.
  install_base(&c_.base, sizeof(c_));
  c_.is_valid = &Slots::is_valid;
  c_.get_host = &Slots::get_host;
  c_.can_go_back = &Slots::can_go_back;
  c_.go_back = &Slots::go_back;
  c_.is_loading = &Slots::is_loading;
  c_.reload = &Slots::reload;
  c_.stop_load = &Slots::stop_load;
  c_.get_identifier = &Slots::get_identifier;
  c_.is_same = &Slots::is_same;
  c_.is_popup = &Slots::is_popup;
  c_.has_document = &Slots::has_document;
  c_.get_main_frame = &Slots::get_main_frame;
  c_.get_focused_frame = &Slots::get_focused_frame;
  c_.get_frame_count = &Slots::get_frame_count;
  // host_ and main_frame_ get a pointer back to this browser, which is why the destructor detaches
  // both.
  host_ = make<BrowserHost>(this);
  main_frame_ = make<Frame>(this);
}

Browser::~Browser() {
  host_->detach();
  main_frame_->detach();
}

Ref<Browser> Browser::create(HostRef<cef_client_t> client, bool popup, BrowserViewBase* view,
                             cef_runtime_style_t style) {
  Ref<Browser> browser = make<Browser>(std::move(client), popup, view, style);
  browser_registry().add(browser);
  return browser;
}

HostRef<cef_client_t> Browser::client() const {
  std::lock_guard lock(mutex_);
  return client_;
}

Ref<BrowserHost> Browser::host() const {
  std::lock_guard lock(mutex_);
  return host_;
}

Ref<Frame> Browser::main_frame() const {
  std::lock_guard lock(mutex_);
  return main_frame_;
}

// The same fetch and size-word check that client_handler performs, applied to the life-span
// handler.
HostRef<cef_life_span_handler_t> Browser::life_span_handler() const {
  HostRef<cef_client_t> c = client();
  if (!c || c->get_life_span_handler == nullptr) {
    return nullptr;
  }
  auto handler = HostRef<cef_life_span_handler_t>::adopt(c->get_life_span_handler(c.get()),
                                                         "cef_life_span_handler_t");
  if (handler && handler->base.size != sizeof(cef_life_span_handler_t)) {
    report_fault(fmt::format("cef_life_span_handler_t size word is {}, expected {}",
                             handler->base.size, sizeof(cef_life_span_handler_t)));
    return nullptr;
  }
  return handler;
}

Ref<BrowserViewBase> Browser::view() const {
  // view_ holds a raw pointer, and a new reference to the view is taken only through
  // retain_if_alive.
  return Ref<BrowserViewBase>::retain_if_alive(view_.load());
}

void Browser::detach_view(BrowserViewBase* view) {
  // view_ is cleared only while it still holds `view`, so a different view set in the meantime is
  // kept.
  BrowserViewBase* expected = view;
  view_.compare_exchange_strong(expected, nullptr);
}

void Browser::notify_created() {
  if (auto handler = life_span_handler(); handler && handler->on_after_created != nullptr) {
    handler->on_after_created(handler.get(), to_host(Ref<Browser>::retain(this)));
  }
}

void Browser::load(std::string url) {
  // A load from another thread is posted to the UI thread with a held reference, so the browser
  // lives until it runs.
  if (!currently_on(TID_UI)) {
    post_closure(TID_UI, [self = Ref<Browser>::retain(this), url = std::move(url)]() mutable {
      self->load(std::move(url));
    });
    return;
  }
  // A browser in any state other than open ignores the load.
  if (state() != State::open) {
    return;
  }
  main_frame()->set_url(url);
  engine().navigate(Ref<Browser>::retain(this), std::move(url));
}

void Browser::finish() {
  // The exchange makes the close sequence run once: a second call sees closed and returns.
  if (state_.exchange(State::closed) == State::closed) {
    return;
  }
  // `keep` holds the browser alive through the handler and engine calls, even if they drop other
  // references.
  Ref<Browser> keep = Ref<Browser>::retain(this);
  if (auto handler = life_span_handler(); handler && handler->on_before_close != nullptr) {
    handler->on_before_close(handler.get(), to_host(Ref<Browser>::retain(this)));
  }
  // Set only after on_before_close returns, so slots the handler calls during it do not fault.
  gone_for_host_.store(true);
  engine().browser_closed(*this, client());
  if (Ref<BrowserViewBase> v = view()) {
    v->on_browser_closed();
  }
  drop_references();
}

// Released outside the lock: the last reference to a popup or the client may call back in.
void Browser::drop_references() {
  // The fields are moved into these locals under the lock and released when the function returns,
  // after the lock is gone.
  HostRef<cef_client_t> client;
  Ref<Request> last;
  std::vector<Ref<Browser>> popups;
  {
    std::lock_guard lock(mutex_);
    client = std::move(client_);
    last = std::move(last_navigation_);
    popups.swap(popups_);
  }
}

void Browser::abandon() {
  // An abandoned browser gets no on_before_close, unlike one closed through finish.
  state_.store(State::closed);
  engine().browser_abandoned(*this);
  drop_references();
}

void Browser::set_focus(bool focused) {
  std::lock_guard lock(mutex_);
  focused_ = focused;
}

bool Browser::take_script_start() {
  std::lock_guard lock(mutex_);
  // True only for the first call on this browser.
  return !std::exchange(script_started_, true);
}

void Browser::add_popup(Ref<Browser> popup) {
  std::lock_guard lock(mutex_);
  popups_.push_back(std::move(popup));
}

Ref<Browser> Browser::newest_open_popup() const {
  std::lock_guard lock(mutex_);
  // Searches newest first, and returns null when no popup is still open.
  for (auto it = popups_.rbegin(); it != popups_.rend(); ++it) {
    if ((*it)->state() == State::open) {
      return *it;
    }
  }
  return nullptr;
}

void Browser::add_late_request(std::string url) {
  std::lock_guard lock(mutex_);
  late_requests_.push_back(std::move(url));
}

std::vector<std::string> Browser::take_late_requests() {
  std::lock_guard lock(mutex_);
  // Returns the pending URLs and leaves the list empty.
  return std::exchange(late_requests_, {});
}

void Browser::set_last_navigation(Ref<Request> request) {
  std::lock_guard lock(mutex_);
  last_navigation_ = std::move(request);
}

Ref<Request> Browser::last_navigation() const {
  std::lock_guard lock(mutex_);
  return last_navigation_;
}

BrowserInfo Browser::info() const {
  BrowserInfo info;
  info.id = id_;
  info.popup = popup_;
  info.closed = state() == State::closed;
  // in_view records only whether a view pointer is still set.
  info.in_view = view_.load() != nullptr;
  info.main_frame_url = main_frame()->url();
  return info;
}

std::vector<BrowserInfo> browsers() {
  return browser_registry().infos([](const Browser& browser) { return browser.info(); });
}

}  // namespace vt::standin
