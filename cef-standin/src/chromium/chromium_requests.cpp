// The request bridge: every request Chromium pauses becomes a cef_request_t that the host's
// resource-request handler decides on the IO thread; a continued request goes on with the
// headers the handler left (Chromium's own included), a cancelled one fails. Navigations Fetch
// never pauses (chrome:, custom schemes) are handed to the host once each, on the same path.
// A navigation the host let through reaches navigation_reached (affordance.h), which tells the
// page's own schemes from the framework's pages and the operating system's.
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <span>

#include "affordance.h"
#include "chromium_affordances.h"
#include "chromium_engine_state.h"
#include "http_fetch.h"
#include "page_script.h"
#include "records.h"
#include "request.h"
#include "request_decision.h"
#include "threads.h"

namespace vt::standin {
namespace {

using Json = CdpConnection::Json;

cef_resource_type_t resource_type(const std::string& type, bool main_frame) {
  if (type == "Document")
    return main_frame ? RT_MAIN_FRAME : RT_SUB_FRAME;
  if (type == "Stylesheet")
    return RT_STYLESHEET;
  if (type == "Script")
    return RT_SCRIPT;
  if (type == "Image")
    return RT_IMAGE;
  if (type == "Font")
    return RT_FONT_RESOURCE;
  if (type == "XHR" || type == "Fetch")
    return RT_XHR;
  return RT_SUB_RESOURCE;
}

bool is_client_hint(std::string_view name) {
  constexpr std::string_view kPrefix = "sec-ch-ua";
  return name.size() >= kPrefix.size() &&
         std::ranges::equal(name.substr(0, kPrefix.size()), kPrefix, [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

void send_to_chromium(const std::string& method, Json params) {
  auto& state = chromium_state();
  std::lock_guard lock(state.mutex);
  state.send(method, std::move(params));
}

void fail(const std::string& request_id, const char* reason) {
  send_to_chromium("Fetch.failRequest", {{"requestId", request_id}, {"errorReason", reason}});
}

// The handler's headers replace Chromium's list whole, so the request's list goes back entire.
void continue_with(const std::string& request_id, const Request& request) {
  Json headers = Json::array();
  for (const auto& [name, value] : request.headers()) {
    headers.push_back({{"name", name}, {"value", value}});
  }
  send_to_chromium("Fetch.continueRequest", {{"requestId", request_id}, {"headers", headers}});
}

std::optional<std::string> response_header(const Json& params, std::string_view name) {
  auto headers = params.find("responseHeaders");
  if (headers == params.end() || !headers->is_array()) {
    return std::nullopt;
  }
  for (const auto& header : *headers) {
    const std::string n = header.value("name", "");
    if (std::ranges::equal(n, name, [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return header.value("value", "");
    }
  }
  return std::nullopt;
}

// Whether `url` starts with one of `schemes` (each with its colon), ignoring case.
bool has_scheme(std::string_view url, std::span<const std::string_view> schemes) {
  return std::ranges::any_of(schemes, [&](std::string_view s) {
    return url.size() >= s.size() &&
           std::ranges::equal(url.substr(0, s.size()), s, [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  });
}

// Navigations Fetch pauses (the request bridge asks the host), and those that stay inside the
// page (about:, data:, blob:, javascript:, the error page Chromium shows in a frame), are not
// handed over unpaused.
bool is_handed_over_unpaused(std::string_view url) {
  static constexpr std::array<std::string_view, 8> kNotHanded = {
      "http:", "https:", "file:", "about:", "data:", "blob:", "javascript:", "chrome-error:"};
  return !url.empty() && !has_scheme(url, kNotHanded);
}

// The host's path for a navigation, as the framework takes it: on_before_browse (main frames,
// UI thread), then the resource-request handler; continued, it reaches navigation_reached.
void ask_host_for_navigation(Ref<Browser> browser, Ref<Request> request, bool main_frame,
                             bool redirect, std::string how) {
  auto decide = [browser, request, how = std::move(how)]() mutable {
    decide_request(browser, request, /*is_navigation=*/true,
                   [browser, request, how = std::move(how)](bool proceed) mutable {
                     if (proceed) {
                       navigation_reached(browser, request->url(), std::move(how));
                     }
                   });
  };
  if (!main_frame) {
    decide();
    return;
  }
  post_closure(TID_UI, [browser, request, redirect, decide = std::move(decide)]() mutable {
    if (browser->state() != Browser::State::open ||
        before_browse(browser, request, /*user_gesture=*/false, redirect)) {
      return;
    }
    decide();
  });
}

// Once per URL until the main page navigates again: Chromium reports the same navigation in
// several events.
void deliver_unpaused(Ref<Browser> browser, const std::string& url, bool main_frame, bool redirect,
                      std::string how) {
  {
    auto& state = chromium_state();
    std::lock_guard lock(state.mutex);
    if (!state.delivered.insert(url).second) {
      return;
    }
    state.asked_schemes.insert(url_scheme(url));
  }
  if (tracing()) {
    // Never the URL: it carries the one-time token.
    fmt::print(stderr,
               "vt-standin: chromium: a navigation Fetch does not pause, handed over ({}:)\n",
               url_scheme(url));
  }
  ask_host_for_navigation(std::move(browser),
                          make<Request>(url, "GET", main_frame ? RT_MAIN_FRAME : RT_SUB_FRAME),
                          main_frame, redirect, std::move(how));
}

// At the Response stage of a document: a redirect to a scheme Fetch never pauses is the host's
// to see, and Chromium must not follow it.
void on_response(const std::string& request_id, const Json& params, Ref<Browser> browser,
                 bool main_frame) {
  const int status = params.value("responseStatusCode", 0);
  if (status >= 300 && status < 400 && browser) {
    if (auto location = response_header(params, "Location")) {
      const std::string target = resolve_location(params["request"].value("url", ""), *location);
      if (!is_loadable_scheme(target)) {
        deliver_unpaused(std::move(browser), target, main_frame, /*redirect=*/true, "redirect");
        fail(request_id, "Aborted");
        return;
      }
    }
  }
  send_to_chromium("Fetch.continueRequest", {{"requestId", request_id}});
}

}  // namespace

bool is_loadable_scheme(std::string_view url) {
  static constexpr std::array<std::string_view, 10> kSchemes = {
      "http:",       "https:",  "data:",         "about:",    "blob:",
      "javascript:", "chrome:", "chrome-error:", "devtools:", "file:"};
  return url.empty() || has_scheme(url, kSchemes);
}

std::string url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url.front()))) {
    return {};
  }
  std::string scheme;
  for (const char c : url.substr(0, colon)) {
    const auto byte = static_cast<unsigned char>(c);
    if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') {
      return {};
    }
    scheme.push_back(static_cast<char>(std::tolower(byte)));
  }
  return scheme;
}

void on_request_paused(const Json& params) {
  const std::string request_id = params.value("requestId", "");
  const std::string frame_id = params.value("frameId", "");
  Ref<Browser> browser;
  bool main_frame = false;
  {
    auto& state = chromium_state();
    std::lock_guard lock(state.mutex);
    browser = state.browser_for_frame(frame_id);
    main_frame = state.targets.contains(frame_id);
  }
  if (params.contains("responseStatusCode") || params.contains("responseErrorReason")) {
    on_response(request_id, params, std::move(browser), main_frame);
    return;
  }
  if (!browser || browser->state() != Browser::State::open) {
    fail(request_id, "Aborted");
    return;
  }
  const Json& r = params.contains("request") ? params["request"] : Json::object();
  const std::string type = params.value("resourceType", "");
  const bool navigation = type == "Document";
  const bool main_navigation = navigation && main_frame;
  auto request =
      make<Request>(r.value("url", ""), r.value("method", "GET"), resource_type(type, main_frame));
  std::string user_agent;
  {
    auto& state = chromium_state();
    std::lock_guard lock(state.mutex);
    user_agent = state.user_agent;
  }
  if (auto headers = r.find("headers"); headers != r.end() && headers->is_object()) {
    for (const auto& [name, value] : headers->items()) {
      // A renderer that starts before the session's override has reached it still sends
      // Chromium's own User-Agent and client hints: the settings' User-Agent is the whole one.
      if (!value.is_string() || (!user_agent.empty() && is_client_hint(name))) {
        continue;
      }
      request->set_header(name, value.get<std::string>(), /*overwrite=*/true);
    }
  }
  if (!user_agent.empty()) {
    request->set_header("User-Agent", user_agent, /*overwrite=*/true);
  }
  auto decide = [=] {
    decide_request(browser, request, navigation, [=](bool proceed) {
      if (!proceed) {
        fail(request_id, "BlockedByClient");
        return;
      }
      continue_with(request_id, *request);
      if (navigation) {
        navigation_reached(browser, request->url(), main_frame ? "page" : "sub-frame");
      }
      if (main_navigation) {
        browser->main_frame()->set_url(request->url());
        browser->set_last_navigation(request);
        start_page_script(browser);
      }
    });
  };
  if (!main_navigation) {
    decide();
    return;
  }
  const bool redirect = params.contains("redirectedRequestId");
  post_closure(TID_UI, [=] {
    if (before_browse(browser, request, /*user_gesture=*/false, redirect)) {
      fail(request_id, "BlockedByClient");
      return;
    }
    decide();
  });
}

void on_unpaused_navigation(const std::string& session_id, const std::string& frame_id,
                            const std::string& url) {
  if (!is_handed_over_unpaused(url)) {
    return;
  }
  Ref<Browser> browser;
  bool main_frame = false;
  {
    auto& state = chromium_state();
    std::lock_guard lock(state.mutex);
    browser = state.browser_for_session(session_id);
    main_frame = frame_id.empty() || state.targets.contains(frame_id);
  }
  if (browser && browser->state() == Browser::State::open) {
    deliver_unpaused(std::move(browser), url, main_frame, /*redirect=*/false,
                     main_frame ? "page" : "sub-frame");
  }
}

void on_log_entry(const Json& params) {
  // What Chromium logs when it refuses a navigation of the page before anyone is asked, as the
  // framework's Chromium refuses it too.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kRefusals = {{
      {"Not allowed to load local resource: ", "a local resource"},
      {"Not allowed to navigate top frame to data URL: ", "a data URL in the top frame"},
      {"Not allowed to launch '", "an external protocol without a user gesture"},
  }};
  const std::string text =
      params.contains("entry") ? params["entry"].value("text", std::string()) : std::string();
  for (const auto& [prefix, what] : kRefusals) {
    if (text.starts_with(prefix)) {
      fmt::print(stderr, "vt-standin: chromium: Chromium refused the page {}: ({})\n",
                 url_scheme(std::string_view(text).substr(prefix.size())), what);
    }
  }
}

void on_popup_navigation(const Ref<Browser>& popup, const std::string& url) {
  if (is_handed_over_unpaused(url)) {
    deliver_unpaused(popup, url, /*main_frame=*/true, /*redirect=*/false, "popup");
  }
}

}  // namespace vt::standin
