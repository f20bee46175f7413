#include "engine.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "browser_view.h"
#include "callback.h"
#include "context.h"
#if VT_STANDIN_CHROMIUM
#include "chromium/chromium_engine.h"
#endif
#include "include/capi/cef_request_handler_capi.h"

#include "frame.h"
#include "http_fetch.h"
#include "records.h"
#include "request.h"
#include "threads.h"
#include "utf.h"
#include "window.h"

namespace vt::standin {
namespace {

struct PageScript {
  std::mutex mutex;
  std::optional<std::vector<ScriptStep>> steps;  // nullopt: not read from the environment yet
};

PageScript& page_script() {
  static auto* instance = new PageScript;
  return *instance;
}

std::vector<ScriptStep> current_script() {
  auto& script = page_script();
  std::lock_guard lock(script.mutex);
  if (!script.steps) {
    script.steps.emplace();
    if (const char* text = std::getenv("VT_STANDIN_SCRIPT"); text != nullptr) {
      if (auto parsed = parse_page_script(text)) {
        script.steps = std::move(*parsed);
      } else {
        report_fault("VT_STANDIN_SCRIPT is malformed; the page does nothing");
      }
    }
  }
  return *script.steps;
}

void check_engine_choice() {
  const char* engine = std::getenv("VT_STANDIN_ENGINE");
  if (engine != nullptr && *engine != '\0' && std::string_view(engine) != "scripted" &&
      current_engine() != EngineKind::chromium) {
    report_fault(
        fmt::format("VT_STANDIN_ENGINE={} is not available; using the scripted engine", engine));
  }
}

const bool g_registered = [] {
  Context::get().add_startup_step(&check_engine_choice);
  return true;
}();

void record(int browser_id, const Ref<Request>& request, bool is_navigation, std::string outcome,
            bool on_io_thread) {
  RequestRecord r;
  r.browser_id = browser_id;
  r.url = request->url();
  r.method = request->method();
  r.headers = request->headers();
  r.is_navigation = is_navigation;
  r.outcome = std::move(outcome);
  r.on_io_thread = on_io_thread;
  note_request(std::move(r));
}

HostRef<cef_request_handler_t> request_handler(const HostRef<cef_client_t>& client) {
  if (!client || client->get_request_handler == nullptr) {
    return nullptr;
  }
  auto handler = HostRef<cef_request_handler_t>::adopt(client->get_request_handler(client.get()),
                                                       "cef_request_handler_t");
  if (handler && handler->base.size != sizeof(cef_request_handler_t)) {
    report_fault(fmt::format("cef_request_handler_t size word is {}, expected {}",
                             handler->base.size, sizeof(cef_request_handler_t)));
    return nullptr;
  }
  return handler;
}

using Then = std::move_only_function<void(bool proceed)>;

// The decision of one request, once: recorded, then `then` runs on the IO thread.
struct Decision {
  // Null for a request that outlived its browser: the callbacks get no browser or frame.
  Ref<Browser> browser;
  int browser_id = 0;
  HostRef<cef_client_t> client;  // asked when there is no browser
  Ref<Request> request;
  bool is_navigation;
  Then then;
  std::atomic<bool> decided{false};
  // The host may answer through the callback before on_before_resource_load has returned.
  std::mutex mutex;
  bool returned_async = false;
  std::optional<bool> early_answer;

  void finish(bool proceed, bool on_io_thread) {
    if (decided.exchange(true)) {
      return;
    }
    request->set_read_only();
    record(browser_id, request, is_navigation, proceed ? "continued" : "cancelled", on_io_thread);
    if (proceed) {
      request->mark_sent();
    }
    if (then) {
      then(proceed);
    }
  }
};

// On the IO thread: get_resource_request_handler, then on_before_resource_load.
void decide_on_io(std::shared_ptr<Decision> decision) {
  const Ref<Browser>& browser = decision->browser;
  if (browser && browser->state() == Browser::State::closed) {
    record(decision->browser_id, decision->request, decision->is_navigation, "aborted", true);
    return;
  }
  const auto frame_of = [&] { return browser ? to_host(browser->main_frame()) : nullptr; };
  HostRef<cef_resource_request_handler_t> resource_handler;
  if (HostRef<cef_request_handler_t> handler =
          request_handler(browser ? browser->client() : decision->client);
      handler && handler->get_resource_request_handler != nullptr) {
    int disable_default_handling = 0;
    const ScopedString initiator("");
    resource_handler = HostRef<cef_resource_request_handler_t>::adopt(
        handler->get_resource_request_handler(
            handler.get(), to_host(browser), frame_of(), to_host(decision->request),
            decision->is_navigation ? 1 : 0, 0, initiator.get(), &disable_default_handling),
        "cef_resource_request_handler_t");
  }
  if (resource_handler && resource_handler->base.size != sizeof(cef_resource_request_handler_t)) {
    report_fault(fmt::format("cef_resource_request_handler_t size word is {}, expected {}",
                             resource_handler->base.size, sizeof(cef_resource_request_handler_t)));
    resource_handler.reset();
  }
  const bool on_io = currently_on(TID_IO);
  if (!resource_handler || resource_handler->on_before_resource_load == nullptr) {
    decision->finish(true, on_io);
    return;
  }
  // The callback keeps the decision until it is answered or dropped.
  Ref<Callback> callback = make<Callback>([d = decision](bool proceed) {
    {
      std::lock_guard lock(d->mutex);
      if (!d->returned_async) {
        d->early_answer = proceed;
        return;
      }
    }
    post_closure(TID_IO, [d, proceed] { d->finish(proceed, currently_on(TID_IO)); });
  });
  const cef_return_value_t result = resource_handler->on_before_resource_load(
      resource_handler.get(), to_host(browser), frame_of(), to_host(decision->request),
      to_host(callback));
  switch (result) {
    case RV_CONTINUE:
      decision->finish(true, on_io);
      break;
    case RV_CANCEL:
      decision->finish(false, on_io);
      break;
    case RV_CONTINUE_ASYNC: {
      // Decided when the host calls the callback (or drops it: cancelled).
      std::optional<bool> early;
      {
        std::lock_guard lock(decision->mutex);
        decision->returned_async = true;
        early = decision->early_answer;
      }
      if (early) {
        decision->finish(*early, on_io);
      }
      break;
    }
    default:
      report_fault(fmt::format("on_before_resource_load returned {}", static_cast<int>(result)));
      decision->finish(false, on_io);
      break;
  }
}

void send(Ref<Browser> browser, Ref<Request> request, bool is_navigation, Then then) {
  auto decision = std::make_shared<Decision>();
  decision->browser_id = browser->identifier();
  decision->browser = std::move(browser);
  decision->request = std::move(request);
  decision->is_navigation = is_navigation;
  decision->then = std::move(then);
  post_closure(TID_IO, [decision] { decide_on_io(decision); });
}

// Redirects a fetch follows before it gives up, as a browser limits them.
constexpr int kMaxRedirects = 20;

// On the IO thread: sends the approved request for real; a redirect becomes the next
// navigation request, which the handlers see first.
void fetch_hop(Ref<Browser> browser, Ref<Request> approved, int redirects_left) {
  if (browser->state() == Browser::State::closed) {
    return;
  }
  const std::string url = approved->url();
  auto headers = approved->headers();
  if (!approved->header("User-Agent")) {
    if (auto settings = recorded_settings(); settings && !settings->user_agent.empty()) {
      headers.emplace_back("User-Agent", settings->user_agent);
    }
  }
  std::string error;
  const auto answer = http_get(url, headers, error);
  if (!answer) {
    fmt::print(stderr, "vt-standin: fetch failed: {}\n", error);
    return;
  }
  if (answer->status < 300 || answer->status >= 400 || !answer->location) {
    return;  // the page has arrived
  }
  if (redirects_left == 0) {
    fmt::print(stderr, "vt-standin: fetch stopped after {} redirects\n", kMaxRedirects);
    return;
  }
  auto next = make<Request>(resolve_location(url, *answer->location), "GET", RT_MAIN_FRAME);
  send(browser, next, true, [browser, next, redirects_left](bool proceed) {
    if (!proceed) {
      return;
    }
    browser->set_last_navigation(next);
    browser->main_frame()->set_url(next->url());
    if (is_http_url(next->url())) {
      fetch_hop(browser, next, redirects_left - 1);
    }
  });
}

void start_fetch(Ref<Browser> browser, std::string url) {
  if (url.empty()) {
    Ref<Request> approved = browser->last_navigation();
    if (!approved || !is_http_url(approved->url())) {
      report_fault("fetch step without an http(s) navigation to send");
      return;
    }
    post_closure(TID_IO, [browser, approved] { fetch_hop(browser, approved, kMaxRedirects); });
    return;
  }
  auto request = make<Request>(std::move(url), "GET", RT_MAIN_FRAME);
  browser->main_frame()->set_url(request->url());
  send(browser, request, true, [browser, request](bool proceed) {
    if (proceed && is_http_url(request->url())) {
      browser->set_last_navigation(request);
      fetch_hop(browser, request, kMaxRedirects);
    }
  });
}

// The page asks for a popup; an allowed one navigates like any other browser.
void open_popup(const Ref<Browser>& opener, std::string url) {
  if (Ref<Browser> popup = create_popup(opener, url)) {
    popup->load(std::move(url));
  }
}

// Out of line, so that the crash has a frame of its own; a real fault in sanitizer builds too.
[[gnu::noinline]] __attribute__((no_sanitize("null"))) void crash_on_purpose() {
  volatile int* nowhere = nullptr;
  *nowhere = 1;
}

void run_script_step(Ref<Browser> browser, std::shared_ptr<const std::vector<ScriptStep>> steps,
                     std::size_t index) {
  if (index >= steps->size()) {
    return;
  }
  const int delay = std::max((*steps)[index].delay_ms, 0);
  post_closure(
      TID_UI,
      [browser, steps, index] {
        if (browser->state() != Browser::State::open) {
          return;
        }
        const ScriptStep& step = (*steps)[index];
        switch (step.kind) {
          case ScriptStep::Kind::navigate:
            browser->load(step.url);
            break;
          case ScriptStep::Kind::request:
            start_request(browser, step.url, RT_SUB_RESOURCE);
            break;
          case ScriptStep::Kind::fetch:
            // A real browser loads the page itself.
            if (current_engine() == EngineKind::scripted) {
              start_fetch(browser, step.url);
            }
            break;
          case ScriptStep::Kind::popup:
            open_popup(browser, step.url);
            break;
          case ScriptStep::Kind::late_request:
            browser->add_late_request(step.url);
            break;
          case ScriptStep::Kind::crash:
            crash_on_purpose();
            break;
          case ScriptStep::Kind::close_popup:
            if (Ref<Browser> popup = browser->newest_open_popup()) {
              popup->close(false);
            }
            break;
          case ScriptStep::Kind::close_window: {
#if VT_STANDIN_CHROMIUM
            if (current_engine() == EngineKind::chromium) {
              chromium_user_closes(browser);
              break;
            }
#endif
            Ref<BrowserView> view = browser->view();
            if (Ref<Window> window = view ? view->window() : nullptr) {
              window->close();
            } else {
              browser->close(false);
            }
            break;
          }
        }
        run_script_step(browser, steps, index + 1);
      },
      std::chrono::milliseconds(delay));
}

}  // namespace

EngineKind current_engine() {
#if VT_STANDIN_CHROMIUM
  const char* engine = std::getenv("VT_STANDIN_ENGINE");
  if (engine != nullptr && std::string_view(engine) == "chromium") {
    return EngineKind::chromium;
  }
#endif
  return EngineKind::scripted;
}

bool before_browse(const Ref<Browser>& browser, const Ref<Request>& request, bool user_gesture,
                   bool is_redirect) {
  HostRef<cef_request_handler_t> handler = request_handler(browser->client());
  if (!handler || handler->on_before_browse == nullptr) {
    return false;
  }
  const int cancel =
      handler->on_before_browse(handler.get(), to_host(browser), to_host(browser->main_frame()),
                                to_host(request), user_gesture ? 1 : 0, is_redirect ? 1 : 0);
  if (cancel == 0) {
    return false;
  }
  request->set_read_only();
  record(browser->identifier(), request, true, "blocked", false);
  return true;
}

void decide_request(Ref<Browser> browser, Ref<Request> request, bool is_navigation,
                    std::move_only_function<void(bool proceed)> then) {
  send(std::move(browser), std::move(request), is_navigation, std::move(then));
}

std::atomic<int> g_next_popup_id{1};

Ref<Browser> create_popup(const Ref<Browser>& opener, const std::string& url) {
  HostRef<cef_client_t> opener_client = opener->client();
  cef_client_t* client = opener_client.pass();
  cef_browser_settings_t settings{};
  settings.size = sizeof(settings);
  cef_dictionary_value_t* extra_info = nullptr;
  int no_javascript_access = 0;
  int blocked = 0;
  cef_popup_features_t features{};
  features.size = sizeof(features);
  features.isPopup = 1;
  cef_window_info_t window_info{};
  window_info.size = sizeof(window_info);
  if (auto handler = opener->life_span_handler(); handler && handler->on_before_popup != nullptr) {
    const ScopedString target_url(url);
    const ScopedString target_frame_name("");
    blocked = handler->on_before_popup(
        handler.get(), to_host(opener), to_host(opener->main_frame()), g_next_popup_id.fetch_add(1),
        target_url.get(), target_frame_name.get(), CEF_WOD_NEW_POPUP, /*user_gesture=*/1, &features,
        &window_info, &client, &settings, &extra_info, &no_javascript_access);
  }
  cef_string_utf16_clear(&window_info.window_name);
  auto popup_client = HostRef<cef_client_t>::adopt(client, "cef_client_t");
  if (extra_info != nullptr) {
    extra_info->base.release(&extra_info->base);
  }
  if (blocked != 0 || !popup_client) {
    return nullptr;
  }
  Ref<Browser> popup = Browser::create(std::move(popup_client), /*popup=*/true, nullptr);
  opener->add_popup(popup);
  popup->notify_created();
  return popup;
}

void engine_browser_closed(Browser& browser) {
#if VT_STANDIN_CHROMIUM
  if (current_engine() == EngineKind::chromium) {
    chromium_browser_closed(browser);
  }
#else
  (void)browser;
#endif
}

void engine_window_resized(Browser& browser, int width, int height) {
#if VT_STANDIN_CHROMIUM
  if (current_engine() == EngineKind::chromium) {
    chromium_resize_window(browser, width, height);
  }
#else
  (void)browser, (void)width, (void)height;
#endif
}

void engine_window_activated(Browser& browser) {
#if VT_STANDIN_CHROMIUM
  if (current_engine() == EngineKind::chromium) {
    chromium_activate_window(browser);
  }
#else
  (void)browser;
#endif
}

bool engine_reads_focus() {
#if VT_STANDIN_CHROMIUM
  return current_engine() == EngineKind::chromium && chromium_reads_focus();
#else
  return false;
#endif
}

std::optional<bool> engine_window_focus(int browser_id) {
#if VT_STANDIN_CHROMIUM
  if (current_engine() == EngineKind::chromium) {
    return chromium_window_focus(browser_id);
  }
#else
  (void)browser_id;
#endif
  return std::nullopt;
}

void start_navigation(Ref<Browser> browser, std::string url) {
#if VT_STANDIN_CHROMIUM
  if (current_engine() == EngineKind::chromium) {
    chromium_navigate(std::move(browser), std::move(url));
    return;
  }
#endif
  Ref<Request> request = make<Request>(std::move(url), "GET", RT_MAIN_FRAME);
  if (before_browse(browser, request, /*user_gesture=*/false, /*is_redirect=*/false)) {
    return;
  }
  send(browser, request, true, [browser, request](bool proceed) {
    if (!proceed) {
      return;
    }
    browser->set_last_navigation(request);
    start_page_script(browser);
  });
}

void start_page_script(const Ref<Browser>& browser) {
  if (browser->popup() || !browser->take_script_start()) {
    return;
  }
  auto steps = std::make_shared<const std::vector<ScriptStep>>(current_script());
  run_script_step(browser, std::move(steps), 0);
}

void start_request(Ref<Browser> browser, std::string url, cef_resource_type_t type) {
  send(std::move(browser), make<Request>(std::move(url), "GET", type), false, {});
}

void deliver_late_requests(Browser& browser, const HostRef<cef_client_t>& client) {
  for (std::string& url : browser.take_late_requests()) {
    auto decision = std::make_shared<Decision>();
    decision->browser_id = browser.identifier();
    decision->client = client;
    decision->request = make<Request>(std::move(url), "GET", RT_SUB_RESOURCE);
    std::promise<void> decided;
    if (post_closure(TID_IO, [decision, &decided] {
          decide_on_io(decision);
          decided.set_value();
        })) {
      decided.get_future().wait();
    }
  }
}

void set_page_script(std::vector<ScriptStep> steps) {
  auto& script = page_script();
  std::lock_guard lock(script.mutex);
  script.steps = std::move(steps);
}

std::optional<std::vector<ScriptStep>> parse_page_script(std::string_view text) {
  std::vector<ScriptStep> steps;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
      s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
      s.remove_suffix(1);
    return s;
  };
  while (!text.empty()) {
    const auto semicolon = text.find(';');
    std::string_view item = trim(text.substr(0, semicolon));
    text = semicolon == std::string_view::npos ? std::string_view{} : text.substr(semicolon + 1);
    if (item.empty()) {
      continue;
    }
    ScriptStep step;
    if (const auto at = item.rfind('@'); at != std::string_view::npos) {
      const std::string_view ms = trim(item.substr(at + 1));
      int value = 0;
      const auto [end, error] = std::from_chars(ms.data(), ms.data() + ms.size(), value);
      if (error != std::errc{} || end != ms.data() + ms.size() || value < 0) {
        return std::nullopt;
      }
      step.delay_ms = value;
      item = trim(item.substr(0, at));
    }
    const auto space = item.find(' ');
    const std::string_view verb = item.substr(0, space);
    const std::string_view argument =
        space == std::string_view::npos ? std::string_view{} : trim(item.substr(space + 1));
    if (verb == "navigate" || verb == "request" || verb == "popup" || verb == "late-request") {
      if (argument.empty()) {
        return std::nullopt;
      }
      step.kind = verb == "navigate"       ? ScriptStep::Kind::navigate
                  : verb == "request"      ? ScriptStep::Kind::request
                  : verb == "late-request" ? ScriptStep::Kind::late_request
                                           : ScriptStep::Kind::popup;
      step.url = std::string(argument);
    } else if (verb == "close-popup" && argument.empty()) {
      step.kind = ScriptStep::Kind::close_popup;
    } else if (verb == "fetch") {
      step.kind = ScriptStep::Kind::fetch;
      step.url = std::string(argument);
    } else if (verb == "close-window" && argument.empty()) {
      step.kind = ScriptStep::Kind::close_window;
    } else if (verb == "crash" && argument.empty()) {
      step.kind = ScriptStep::Kind::crash;
    } else {
      return std::nullopt;
    }
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace vt::standin
