/*
 * The scripted engine: a navigation is a main-frame request that passes on_before_browse and the
 * resource decision, is reported as reached, then starts the page script. fetch sends the approved
 * request over HTTP on the IO thread and turns each 3xx with a Location into a new navigation
 * request the handlers decide again, up to kMaxRedirects. Closing goes through the window when the
 * browser has one, and late requests are delivered once it closed. scripted_engine returns one
 * process-wide instance.
 */
#include "scripted_engine.h"

#include <fmt/core.h>

#include "affordance.h"
#include "browser.h"
#include "http_fetch.h"
#include "page_script.h"
#include "records.h"
#include "request.h"
#include "request_decision.h"
#include "threads.h"

namespace vt::standin {
namespace {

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
  // The header lookup ignores case, so a host-set "user-agent" also counts.
  if (!approved->header("User-Agent")) {
    // Only a non-empty recorded user agent is added; otherwise the request goes without one.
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
  // Only a 3xx with a Location is followed; any other answer, a 404 included, ends the fetch.
  if (answer->status < 300 || answer->status >= 400 || !answer->location) {
    return;  // the page has arrived
  }
  // Counting down from 20, hops with 20 down to 1 follow their redirect; the hop with 0 stops, so
  // the twenty-first redirect is not followed.
  if (redirects_left == 0) {
    fmt::print(stderr, "vt-standin: fetch stopped after {} redirects\n", kMaxRedirects);
    return;
  }
  // The Location is resolved against the current URL, so relative targets work.
  auto next = make<Request>(resolve_location(url, *answer->location), "GET", RT_MAIN_FRAME);
  decide_request(browser, next, /*is_navigation=*/true,
                 [browser, next, redirects_left](bool proceed) {
                   if (!proceed) {
                     return;
                   }
                   browser->set_last_navigation(next);
                   browser->main_frame()->set_url(next->url());
                   // A target that is not http(s) is not fetched; it is reported as reached.
                   if (is_http_url(next->url())) {
                     fetch_hop(browser, next, redirects_left - 1);
                   } else {
                     navigation_reached(browser, next->url(), "redirect");
                   }
                 });
}

void start_fetch(Ref<Browser> browser, std::string url) {
  // An empty URL resends the last approved navigation without asking the handlers again.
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
  // The frame shows the target before the decision, so it keeps it even when the request is
  // cancelled.
  browser->main_frame()->set_url(request->url());
  decide_request(browser, request, /*is_navigation=*/true, [browser, request](bool proceed) {
    if (!proceed) {
      return;
    }
    if (!is_http_url(request->url())) {
      navigation_reached(browser, request->url(), "page");
      return;
    }
    browser->set_last_navigation(request);
    fetch_hop(browser, request, kMaxRedirects);
  });
}

class ScriptedEngine final : public Engine {
 public:
  void navigate(Ref<Browser> browser, std::string url) override {
    Ref<Request> request = make<Request>(std::move(url), "GET", RT_MAIN_FRAME);
    // A navigation the host blocks ends here; nothing more is sent.
    if (before_browse(browser, request, /*user_gesture=*/false, /*is_redirect=*/false)) {
      return;
    }
    decide_request(browser, request, /*is_navigation=*/true, [browser, request](bool proceed) {
      if (!proceed) {
        return;
      }
      browser->set_last_navigation(request);
      navigation_reached(browser, request->url(), browser->popup() ? "popup" : "page");
      start_page_script(browser);
    });
  }

  void fetch(Ref<Browser> browser, std::string url) override {
    start_fetch(std::move(browser), std::move(url));
  }

  void user_closes(const Ref<Browser>& browser) override {
    Ref<BrowserViewBase> view = browser->view();
    // With a window, closing goes through it; without one, the browser is closed directly.
    if (Ref<WindowView> window = view ? view->window() : nullptr) {
      window->close();
    } else {
      browser->close(false);
    }
  }

  void browser_closed(Browser& browser, const HostRef<cef_client_t>& client) override {
    deliver_late_requests(browser, client);
  }
  // These events need nothing from this engine; it reads no focus and reports none.
  void browser_abandoned(Browser&) override {}

  void window_resized(Browser&, int, int) override {}
  void window_activated(Browser&) override {}
  bool reads_focus() const override { return false; }
  std::optional<bool> window_focus(int) override { return std::nullopt; }
};

}  // namespace

Engine& scripted_engine() {
  // Allocated once and never deleted.
  static auto* instance = new ScriptedEngine;
  return *instance;
}

}  // namespace vt::standin
