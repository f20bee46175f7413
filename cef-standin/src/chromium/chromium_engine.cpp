#include "chromium_engine.h"

#include <fmt/core.h>

#include <chrono>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "chromium_affordances.h"
#include "chromium_engine_state.h"
#include "chromium_hand_over.h"
#include "records.h"
#include "request_decision.h"
#include "threads.h"

namespace vt::standin {
namespace {

using Json = CdpConnection::Json;

// Before the page runs: the whole User-Agent everywhere, the events the engine follows, and
// what the page reaches beyond itself put to the host.
void prepare_session(ChromiumEngineState& state, const std::string& session_id, bool page) {
  if (!state.user_agent.empty()) {
    state.send("Network.setUserAgentOverride", {{"userAgent", state.user_agent}}, session_id);
  }
  if (page) {
    state.send("Page.enable", Json::object(), session_id);
    state.send("Network.enable", Json::object(), session_id);
    prepare_file_chooser(state, session_id);
    prepare_downloads(state, session_id);
    prepare_page_hooks(state, session_id);
    if (tracing()) {
      state.send("Log.enable", Json::object(), session_id);
    }
  }
  state.send("Runtime.runIfWaitingForDebugger", Json::object(), session_id);
}

void size_window(ChromiumEngineState& state, const std::string& target_id, int width, int height) {
  state.send("Browser.getWindowForTarget", {{"targetId", target_id}}, {},
             [width, height](const Json* result, const std::string&) {
               if (result == nullptr || !result->contains("windowId")) {
                 return;
               }
               auto& s = chromium_state();
               std::lock_guard lock(s.mutex);
               s.send("Browser.setWindowBounds",
                      {{"windowId", (*result)["windowId"]},
                       {"bounds", {{"width", width}, {"height", height}}}},
                      {}, [width, height](const Json* sized, const std::string&) {
                        if (sized != nullptr && tracing()) {
                          fmt::print(stderr, "vt-standin: chromium: window sized to {}x{}\n", width,
                                     height);
                        }
                      });
             });
}

// Nanoseconds of the monotonic clock: Chromium's own timestamps and the development daemon's
// request notes are on it too, so a benchmark can lay them side by side.
long long monotonic_ns(std::chrono::steady_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

// Readies the trace of the main page's navigation and writes when it starts; the answer's reply
// keeps the document it loads (not the blank page before it), whose first paint is written
// later. Locked.
CdpConnection::Reply trace_main_navigation(ChromiumEngineState& state,
                                           const std::string& session_id) {
  state.send("Page.setLifecycleEventsEnabled", {{"enabled", true}}, session_id);
  fmt::print(stderr, "vt-standin: chromium: main page navigates at {} ns\n",
             monotonic_ns(std::chrono::steady_clock::now()));
  return [](const Json* result, const std::string&) {
    if (result == nullptr) {
      return;
    }
    auto& s = chromium_state();
    std::lock_guard lock(s.mutex);
    s.traced_loader = result->value("loaderId", "");
  };
}

// Chromium's lifecycle event for a page; its timestamp is Chromium's monotonic clock, in
// seconds.
void on_lifecycle(const Json& params) {
  if (params.value("name", "") != "firstPaint") {
    return;
  }
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  const std::string loader = params.value("loaderId", "");
  if (loader.empty() || loader != state.traced_loader) {
    return;
  }
  state.traced_loader.clear();
  fmt::print(stderr, "vt-standin: chromium: main page first paint at {} ns\n",
             std::llround(params.value("timestamp", 0.0) * 1e9));
}

// Binds the app window's target to the main browser and loads its first URL. Locked.
void bind_main(ChromiumEngineState& state, const std::string& target_id) {
  ChromiumTarget& target = state.targets[target_id];
  target.browser = std::move(state.waiting_main);
  if (const auto size = std::exchange(state.waiting_size, std::nullopt)) {
    size_window(state, target_id, size->width, size->height);
  }
  CdpConnection::Reply on_navigated =
      tracing() ? trace_main_navigation(state, target.session_id) : nullptr;
  state.send("Page.navigate", {{"url", std::exchange(state.waiting_url, {})}}, target.session_id,
             std::move(on_navigated));
  if (std::exchange(state.activation_pending, false)) {
    state.send("Page.bringToFront", Json::object(), target.session_id);
  }
}

// The user (or Chromium) ended the browser's page: the browser closes as after the close
// button. UI thread.
void page_gone(const Ref<Browser>& browser) {
  if (browser->state() != Browser::State::open) {
    return;
  }
  Ref<BrowserViewBase> view = browser->view();
  if (Ref<WindowView> window = view ? view->window() : nullptr) {
    window->close();
  } else {
    browser->close(true);
  }
}

void post_page_gone(Ref<Browser> browser) {
  if (browser) {
    post_closure(TID_UI, [browser] { page_gone(browser); });
  }
}

void on_popup_attached(std::string target_id, std::string session_id, std::string opener_id,
                       std::string url) {
  auto& state = chromium_state();
  Ref<Browser> opener;
  {
    std::lock_guard lock(state.mutex);
    opener = state.browser_for_frame(opener_id);
    if (opener) {
      if (auto it = state.popup_urls.find(opener->identifier()); it != state.popup_urls.end()) {
        url = std::move(it->second);
        state.popup_urls.erase(it);
      }
    }
  }
  post_closure(TID_UI, [target_id, session_id, url, opener = std::move(opener)] {
    Ref<Browser> popup =
        opener && opener->state() == Browser::State::open ? create_popup(opener, url) : nullptr;
    {
      auto& s = chromium_state();
      std::lock_guard lock(s.mutex);
      if (!popup || popup->state() != Browser::State::open) {
        s.targets.erase(target_id);
        s.send("Target.closeTarget", {{"targetId", target_id}});
        return;
      }
      s.targets[target_id] = ChromiumTarget{session_id, popup};
      prepare_session(s, session_id, /*page=*/true);
    }
    // Its first navigation may have started before its session reported anything.
    on_popup_navigation(popup, url);
  });
}

void on_attached(const Json& params) {
  const std::string session_id = params.value("sessionId", "");
  const Json& info = params.contains("targetInfo") ? params["targetInfo"] : Json::object();
  const std::string target_id = info.value("targetId", "");
  auto& state = chromium_state();
  if (info.value("type", "") != "page") {
    std::lock_guard lock(state.mutex);
    prepare_session(state, session_id, /*page=*/false);
    return;
  }
  if (const std::string opener = info.value("openerId", ""); !opener.empty()) {
    on_popup_attached(target_id, session_id, opener, info.value("url", ""));
    return;
  }
  std::lock_guard lock(state.mutex);
  state.targets[target_id] = ChromiumTarget{session_id, nullptr};
  prepare_session(state, session_id, /*page=*/true);
  // The renderer answers after the commands sent before: its state is the session's by then.
  state.send("Runtime.evaluate", {{"expression", "0"}}, session_id,
             [target_id](const Json*, const std::string&) {
               auto& s = chromium_state();
               std::lock_guard prepared_lock(s.mutex);
               auto it = s.targets.find(target_id);
               if (it == s.targets.end()) {
                 return;
               }
               it->second.prepared = true;
               if (!it->second.browser && s.waiting_main) {
                 bind_main(s, target_id);
               }
             });
}

void on_target_gone(const std::string& target_id) {
  auto& state = chromium_state();
  Ref<Browser> browser;
  {
    std::lock_guard lock(state.mutex);
    auto it = state.targets.find(target_id);
    if (it == state.targets.end()) {
      return;
    }
    browser = std::move(it->second.browser);
    state.targets.erase(it);
  }
  post_page_gone(std::move(browser));
}

void on_event(const std::string& method, const Json& params, const std::string& session_id) {
  if (method == "Fetch.requestPaused") {
    on_request_paused(params);
  } else if (method == "Target.attachedToTarget") {
    on_attached(params);
  } else if (method == "Target.detachedFromTarget" || method == "Target.targetDestroyed" ||
             method == "Target.targetCrashed") {
    on_target_gone(params.value("targetId", ""));
  } else if (method == "Network.requestWillBeSent") {
    if (params.value("type", "") == "Document" && params.contains("request")) {
      on_unpaused_navigation(session_id, params.value("frameId", ""),
                             params["request"].value("url", ""));
    }
  } else if (method == "Page.lifecycleEvent") {
    on_lifecycle(params);
  } else if (method == "Page.frameNavigated") {
    if (params.contains("frame") && !params["frame"].contains("parentId")) {
      // A new page: what it hands over unpaused counts afresh.
      auto& state = chromium_state();
      std::lock_guard lock(state.mutex);
      state.delivered.clear();
    }
  } else if (method == "Page.frameRequestedNavigation") {
    on_unpaused_navigation(session_id, params.value("frameId", ""), params.value("url", ""));
  } else if (method == "Page.windowOpen") {
    // The popup's URL for on_before_popup, whatever its scheme: the host is asked about it.
    auto& state = chromium_state();
    std::lock_guard lock(state.mutex);
    const std::string url = params.value("url", "");
    state.asked_schemes.insert(url_scheme(url));
    if (Ref<Browser> opener = state.browser_for_session(session_id)) {
      state.popup_urls[opener->identifier()] = url;
    }
  } else if (method == "Page.fileChooserOpened") {
    on_file_chooser_opened(params, session_id);
  } else if (method == "Page.javascriptDialogOpening") {
    on_javascript_dialog(params, session_id);
  } else if (method == "Browser.downloadWillBegin") {
    on_download_will_begin(params);
  } else if (method == "Runtime.bindingCalled") {
    on_binding_called(params, session_id);
  } else if (method == "Log.entryAdded") {
    on_log_entry(params);
  }
}

void stop_chromium();

// Chromium has gone (exited, crashed or was stopped): every browser of it closes.
void on_pipe_closed() {
  auto& state = chromium_state();
  std::vector<Ref<Browser>> gone;
  {
    std::lock_guard lock(state.mutex);
    if (state.stopping) {
      return;
    }
    for (auto& [id, target] : state.targets) {
      if (target.browser) {
        gone.push_back(std::move(target.browser));
      }
    }
    state.targets.clear();
    if (state.waiting_main) {
      gone.push_back(std::move(state.waiting_main));
    }
  }
  fmt::print(stderr, "vt-standin: chromium: the browser process ended\n");
  for (auto& browser : gone) {
    post_page_gone(std::move(browser));
  }
  // Reaps it and whatever is left of its group (not on this thread: it joins the reader).
  post_closure(TID_UI, [] {
    std::unique_ptr<CdpConnection> cdp;
    {
      auto& s = chromium_state();
      std::lock_guard lock(s.mutex);
      cdp = std::move(s.cdp);
    }
    if (cdp) {
      cdp->stop(std::chrono::milliseconds(0));
    }
  });
}

void start_chromium() {
  const auto settings = recorded_settings();
  auto launch = ChromiumLaunch::prepare(settings ? &*settings : nullptr);
  if (!launch) {
    report_fault(fmt::format("chromium engine: {}", launch.error()));
    return;
  }
  auto hand_over = HandOverWatch::start(launch->hand_over_log(), &on_hand_over);
  if (!hand_over) {
    report_fault(fmt::format("chromium engine: the hand-over log: {}", hand_over.error()));
    return;
  }
  auto process = ChromiumProcess::start(launch->argv(), launch->env(), launch->output());
  if (!process) {
    report_fault(
        fmt::format("chromium engine: cannot start {}: {}", chromium_binary(), process.error()));
    return;
  }
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  state.stopping = false;
  state.user_agent = settings ? settings->user_agent : std::string();
  state.launch = std::make_unique<ChromiumLaunch>(std::move(*launch));
  state.hand_over = std::move(*hand_over);
  state.cdp = std::make_unique<CdpConnection>(std::move(*process), &on_event, &on_pipe_closed);
  state.send("Target.setAutoAttach",
             {{"autoAttach", true},
              {"waitForDebuggerOnStart", true},
              {"flatten", true},
              {"filter", Json::array({{{"type", "browser_ui"}, {"exclude", true}},
                                      {{"type", "tab"}, {"exclude", true}},
                                      Json::object()})}});
  // Every request at the Request stage; documents also at the Response stage, where a redirect
  // to a scheme Fetch never pauses can still be seen.
  state.send(
      "Fetch.enable",
      {{"patterns",
        Json::array(
            {{{"urlPattern", "*"}, {"requestStage", "Request"}},
             {{"urlPattern", "*"}, {"resourceType", "Document"}, {"requestStage", "Response"}}})}});
  prepare_download_events(state);
}

void stop_chromium() {
  auto& state = chromium_state();
  std::unique_ptr<CdpConnection> cdp;
  std::unique_ptr<HandOverWatch> hand_over;
  std::unique_ptr<ChromiumLaunch> launch;
  std::map<std::string, ChromiumTarget> targets;
  Ref<Browser> waiting;
  {
    std::lock_guard lock(state.mutex);
    state.stopping = true;
    cdp = std::move(state.cdp);
    hand_over = std::move(state.hand_over);
    launch = std::move(state.launch);
    targets.swap(state.targets);
    waiting = std::move(state.waiting_main);
    state.popup_urls.clear();
    state.delivered.clear();
    state.waiting_size.reset();
    state.activation_pending = false;
    state.main_focused = false;
    state.traced_loader.clear();
  }
  // No graceful end: requests still paused (their decisions died with the IO thread) would be
  // released without the header token. The profile is emptied at the next start anyway.
  if (cdp) {
    cdp->stop(std::chrono::milliseconds(0));
  }
  // What the stubs logged before Chromium ended is still decided (the watch reads it as it
  // stops), before the private directory goes with the launch.
  hand_over.reset();
  std::set<std::string> checked_schemes;
  std::set<std::string> asked_schemes;
  {
    std::lock_guard lock(state.mutex);
    checked_schemes = std::exchange(state.checked_schemes, {});
    asked_schemes = std::exchange(state.asked_schemes, {});
  }
  report_unasked_hand_overs(checked_schemes, asked_schemes);
}

}  // namespace

ChromiumEngineState& chromium_state() {
  static auto* instance = new ChromiumEngineState;
  return *instance;
}

Ref<Browser> ChromiumEngineState::browser_for_frame(const std::string& frame_id) const {
  if (auto it = targets.find(frame_id); it != targets.end() && it->second.browser) {
    return it->second.browser;
  }
  for (const auto& [id, target] : targets) {
    if (target.browser && !target.browser->popup()) {
      return target.browser;
    }
  }
  return nullptr;
}

Ref<Browser> ChromiumEngineState::browser_for_session(const std::string& session_id) const {
  for (const auto& [id, target] : targets) {
    if (target.session_id == session_id) {
      return target.browser;
    }
  }
  return nullptr;
}

std::string ChromiumEngineState::target_of(const Browser& browser) const {
  for (const auto& [id, target] : targets) {
    if (target.browser.get() == &browser) {
      return id;
    }
  }
  return {};
}

void ChromiumEngineState::send(const std::string& method, CdpConnection::Json params,
                               const std::string& session_id, CdpConnection::Reply reply) {
  if (cdp) {
    cdp->send(method, std::move(params), session_id, std::move(reply));
  }
}

namespace {

// The size of the window showing `browser`, when it has been sized. UI thread.
std::optional<cef_size_t> window_size(const Browser& browser) {
  const Ref<BrowserViewBase> view = browser.view();
  const Ref<WindowView> window = view ? view->window() : nullptr;
  if (!window || window->bounds().width <= 0 || window->bounds().height <= 0) {
    return std::nullopt;
  }
  return cef_size_t{window->bounds().width, window->bounds().height};
}

void chromium_navigate(Ref<Browser> browser, std::string url) {
  const std::optional<cef_size_t> size = window_size(*browser);
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  if (!state.cdp) {
    report_fault("chromium engine: Chromium is not running; the page stays empty");
    return;
  }
  if (const std::string target = state.target_of(*browser); !target.empty()) {
    state.send("Page.navigate", {{"url", url}}, state.targets[target].session_id);
    return;
  }
  state.waiting_main = std::move(browser);
  state.waiting_url = std::move(url);
  state.waiting_size = size;
  for (auto& [id, target] : state.targets) {
    if (!target.browser && target.prepared) {
      bind_main(state, id);
      return;
    }
  }
}

void chromium_browser_closed(Browser& browser) {
  auto& state = chromium_state();
  Ref<Browser> dropped;
  std::lock_guard lock(state.mutex);
  if (state.waiting_main.get() == &browser) {
    dropped = std::move(state.waiting_main);
  }
  const std::string target = state.target_of(browser);
  if (target.empty()) {
    return;
  }
  dropped = std::move(state.targets[target].browser);
  state.targets.erase(target);
  state.send("Target.closeTarget", {{"targetId", target}});
}

void chromium_user_closes(const Ref<Browser>& browser) {
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  if (const std::string target = state.target_of(*browser); !target.empty()) {
    // As the window's close button: the page's beforeunload handler runs (its dialog is the
    // host's), then the target goes and the browser hears of it.
    state.send("Page.close", Json::object(), state.targets[target].session_id);
  }
}

void chromium_resize_window(Browser& browser, int width, int height) {
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  if (const std::string target = state.target_of(browser); !target.empty()) {
    size_window(state, target, width, height);
  } else if (state.waiting_main.get() == &browser) {
    state.waiting_size = cef_size_t{width, height};
  }
}

void chromium_activate_window(Browser& browser) {
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  if (const std::string target = state.target_of(browser); !target.empty()) {
    state.send("Page.bringToFront", Json::object(), state.targets[target].session_id);
  } else if (!browser.popup()) {
    // Chromium's window is not bound yet: it comes to the front once it is.
    state.activation_pending = true;
  }
}

class ChromiumEngine final : public Engine {
 public:
  void start() override { start_chromium(); }
  void stop() override { stop_chromium(); }
  void navigate(Ref<Browser> browser, std::string url) override {
    chromium_navigate(std::move(browser), std::move(url));
  }
  // A real browser loads the page itself.
  void fetch(Ref<Browser>, std::string) override {}
  void user_closes(const Ref<Browser>& browser) override { chromium_user_closes(browser); }
  void click(const Ref<Browser>& browser, std::string selector) override {
    click_in_page(browser, std::move(selector));
  }
  void browser_closed(Browser& browser, const HostRef<cef_client_t>& client) override {
    deliver_late_requests(browser, client);
    chromium_browser_closed(browser);
  }
  void browser_abandoned(Browser& browser) override { chromium_browser_closed(browser); }
  void window_resized(Browser& browser, int width, int height) override {
    chromium_resize_window(browser, width, height);
  }
  void window_activated(Browser& browser) override { chromium_activate_window(browser); }
  bool reads_focus() const override { return chromium_reads_focus(); }
  std::optional<bool> window_focus(int browser_id) override {
    return chromium_window_focus(browser_id);
  }
};

}  // namespace

Engine& chromium_engine() {
  static auto* instance = new ChromiumEngine;
  return *instance;
}

}  // namespace vt::standin
