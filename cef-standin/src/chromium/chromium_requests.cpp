// The request bridge: every request Chromium pauses becomes a cef_request_t that the host's
// resource-request handler decides on the IO thread; a continued request goes on with the
// headers the handler left (Chromium's own included), a cancelled one fails. Navigations Fetch
// never pauses (schemes nothing handles) are handed to the host once each.
#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstdlib>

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

void deliver_unpaused(Ref<Browser> browser, const std::string& url, bool main_frame) {
  {
    auto& state = chromium_state();
    std::lock_guard lock(state.mutex);
    if (!state.delivered.insert(url).second) {
      return;
    }
  }
  if (tracing()) {
    // Never the URL: it carries the one-time token.
    fmt::print(stderr, "vt-standin: chromium: a navigation Fetch does not pause, handed over\n");
  }
  auto request = make<Request>(url, "GET", main_frame ? RT_MAIN_FRAME : RT_SUB_FRAME);
  // Chromium drops the navigation itself (no handler for the scheme); only the host's view of
  // it matters.
  decide_request(std::move(browser), std::move(request), /*is_navigation=*/true, {});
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
        deliver_unpaused(std::move(browser), target, main_frame);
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
  return url.empty() || std::ranges::any_of(kSchemes, [&](std::string_view s) {
           return url.size() >= s.size() &&
                  std::ranges::equal(url.substr(0, s.size()), s, [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == b;
                  });
         });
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
  {
    // A new page: what it hands over unpaused counts afresh.
    auto& state = chromium_state();
    std::lock_guard lock(state.mutex);
    state.delivered.clear();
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

void on_unpaused_navigation(const std::string& session_id, const std::string& url) {
  if (is_loadable_scheme(url)) {
    return;
  }
  Ref<Browser> browser;
  {
    auto& state = chromium_state();
    std::lock_guard lock(state.mutex);
    for (const auto& [id, target] : state.targets) {
      if (target.session_id == session_id) {
        browser = target.browser;
      }
    }
  }
  if (browser && browser->state() == Browser::State::open) {
    deliver_unpaused(std::move(browser), url, /*main_frame=*/true);
  }
}

}  // namespace vt::standin
