// Escapes, and where navigations that the host's handlers let through end up.
#include "affordance.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include "include/capi/cef_drag_handler_capi.h"
#include "include/capi/cef_request_handler_capi.h"

#include "affordance_support.h"
#include "drag_data.h"
#include "records.h"
#include "request.h"
#include "request_decision.h"
#include "utf.h"

namespace vt::standin {
namespace {

// Schemes whose pages the framework itself serves.
constexpr std::array<std::string_view, 7> kFrameworkSchemes = {
    "file", "chrome", "chrome-untrusted", "devtools", "view-source", "filesystem", "javascript"};

// The scheme of `url`, lower-cased, without its colon; empty when it has none.
std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    return {};
  }
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return {};
    }
    scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return std::isalpha(static_cast<unsigned char>(scheme.front())) ? scheme : std::string{};
}

// about:blank and about:srcdoc are empty pages; every other about: page is one of Chrome's.
bool is_empty_page(std::string_view url) {
  const std::string_view page = url.substr(0, url.find_first_of("?#"));
  std::string lower(page);
  std::ranges::transform(lower, lower.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "about:blank" || lower == "about:srcdoc";
}

// On the IO thread: the OS gets the URL whatever the handler answers (Chrome style asks the
// person in a dialog when it answers no); Alloy style hands it over only when allowed.
void hand_to_operating_system(const Ref<Browser>& browser, const std::string& url,
                              const std::string& scheme, const std::string& how) {
  int allow_os_execution = 0;
  if (HostRef<cef_request_handler_t> handler =
          client_handler(*browser, &cef_client_t::get_request_handler, "cef_request_handler_t");
      handler && handler->get_resource_request_handler != nullptr) {
    auto request = make<Request>(url, "GET", RT_MAIN_FRAME);
    request->set_read_only();
    int disable_default_handling = 0;
    const ScopedString initiator("");
    auto resource_handler = HostRef<cef_resource_request_handler_t>::adopt(
        handler->get_resource_request_handler(
            handler.get(), to_host(browser), to_host(browser->main_frame()), to_host(request),
            /*is_navigation=*/1, /*is_download=*/0, initiator.get(), &disable_default_handling),
        "cef_resource_request_handler_t");
    if (resource_handler && resource_handler->base.size != sizeof(cef_resource_request_handler_t)) {
      report_fault(fmt::format("cef_resource_request_handler_t size word is {}, expected {}",
                               resource_handler->base.size,
                               sizeof(cef_resource_request_handler_t)));
      resource_handler.reset();
    }
    if (resource_handler && resource_handler->on_protocol_execution != nullptr) {
      resource_handler->on_protocol_execution(resource_handler.get(), to_host(browser),
                                              to_host(browser->main_frame()), to_host(request),
                                              &allow_os_execution);
    }
  }
  if (allow_os_execution != 0 || chrome_style(*browser)) {
    report_escape(fmt::format("external protocol {}:", scheme), how);
  }
}

// A file's URL: its path with '\' as '/', and bytes outside the unreserved set escaped.
std::string file_url(std::string_view path) {
  std::string url = path.starts_with('/') ? "file://" : "file:///";
  for (unsigned char c : path) {
    if (c == '\\') {
      url.push_back('/');
    } else if (std::isalnum(c) ||
               std::string_view("/-._~:").find(static_cast<char>(c)) != std::string_view::npos) {
      url.push_back(static_cast<char>(c));
    } else {
      url += fmt::format("%{:02X}", c);
    }
  }
  return url;
}

}  // namespace

void report_escape(std::string_view affordance, std::string_view how) {
  std::string text = fmt::format("{} ({})", affordance, how);
  fmt::print(stderr, "vt-standin: escape: {}\n", text);
  std::fflush(stderr);
  note_escape(std::move(text));
}

void navigation_reached(const Ref<Browser>& browser, std::string url, std::string how) {
  if (browser->state() == Browser::State::closed) {
    return;
  }
  const std::string scheme = scheme_of(url);
  if (scheme.empty() || scheme == "http" || scheme == "https" || scheme == "data" ||
      scheme == "blob") {
    return;
  }
  if (scheme == "about") {
    if (!is_empty_page(url)) {
      report_escape("chrome: page", how);
    }
    return;
  }
  if (std::ranges::find(kFrameworkSchemes, scheme) != kFrameworkSchemes.end()) {
    report_escape(fmt::format("{}: page", scheme), how);
    return;
  }
  run_for(browser, TID_IO, [browser, url = std::move(url), scheme, how = std::move(how)] {
    hand_to_operating_system(browser, url, scheme, how);
  });
}

void drop_file(const Ref<Browser>& browser, std::string path) {
  run_for(browser, TID_UI, [browser, path = std::move(path)] {
    if (HostRef<cef_drag_handler_t> handler =
            client_handler(*browser, &cef_client_t::get_drag_handler, "cef_drag_handler_t");
        handler && handler->on_drag_enter != nullptr) {
      const auto mask = static_cast<cef_drag_operations_mask_t>(
          DRAG_OPERATION_COPY | DRAG_OPERATION_LINK | DRAG_OPERATION_MOVE);
      if (handler->on_drag_enter(handler.get(), to_host(browser),
                                 to_host(make<DragData>(std::vector{path})), mask) != 0) {
        return;
      }
    }
    // Nothing on the page takes the drop: the framework shows the file in the page's place.
    auto request = make<Request>(file_url(path), "GET", RT_MAIN_FRAME);
    if (before_browse(browser, request, /*user_gesture=*/true, /*is_redirect=*/false)) {
      return;
    }
    decide_request(browser, request, /*is_navigation=*/true, [browser, request](bool proceed) {
      if (!proceed) {
        return;
      }
      browser->main_frame()->set_url(request->url());
      browser->set_last_navigation(request);
      navigation_reached(browser, request->url(), "drop");
    });
  });
}

}  // namespace vt::standin
