/*
 * Runs the per-request checks on the framework's IO thread. on_before_resource_load stamps each
 * request with the header token while holding the state lock, and records the request on the
 * timeline. After the lock is released, a completion URL is passed to complete_sign_in and
 * cancelled. A main-frame or sub-frame request the lockdown refuses is cancelled too. Requests to
 * hand a URL to the operating system are refused and logged. The free helpers are shared with the
 * browser-level and life-span handlers.
 */
#include "handler/resource_request_handler.h"

#include <algorithm>
#include <string>

#include "cef_util/cef_handler.h"
#include "cef_util/cef_ref.h"
#include "cef_util/cef_string.h"
#include "cef_util/release_args.h"
#include "handler/client_state.h"
#include "handler/completion.h"
#include "lockdown/policy.h"

namespace vt::cef_host {

// A case-sensitive prefix test: an upper-case variant of the scheme does not match.
bool is_completion_url(std::string_view url) noexcept {
  return url.starts_with(COMPLETION_URL_PREFIX);
}

// The completion URL is let through first, so the lockdown never refuses it. A refusal logs only
// the URL's scheme, not the full address.
bool is_navigation_refused(std::string_view url, std::string_view how) {
  if (is_completion_url(url) || lockdown::is_allowed_navigation(url))
    return false;
  lockdown::log_refusal("navigation to " + lockdown::scheme_of(url), how);
  return true;
}

// Example: "ab\r\n" is refused at 0x0D, below 0x20 and not a tab; "a\tb" passes; bytes 0x80 and
// above pass, so UTF-8 is kept.
bool is_valid_header_value(std::string_view token) noexcept {
  return std::ranges::none_of(token, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

void ResourceRequestHandler::bind(cef_resource_request_handler_t& handler) {
  bind_slot<&ResourceRequestHandler::get_cookie_access_filter>(handler.get_cookie_access_filter);
  bind_slot<&ResourceRequestHandler::on_before_resource_load>(handler.on_before_resource_load);
  bind_slot<&ResourceRequestHandler::get_resource_handler>(handler.get_resource_handler);
  bind_slot<&ResourceRequestHandler::on_resource_redirect>(handler.on_resource_redirect);
  bind_slot<&ResourceRequestHandler::on_resource_response>(handler.on_resource_response);
  bind_slot<&ResourceRequestHandler::get_resource_response_filter>(
      handler.get_resource_response_filter);
  bind_slot<&ResourceRequestHandler::on_resource_load_complete>(handler.on_resource_load_complete);
  bind_slot<&ResourceRequestHandler::on_protocol_execution>(handler.on_protocol_execution);
}

cef_cookie_access_filter_t* ResourceRequestHandler::get_cookie_access_filter(
    cef_browser_t* browser, cef_frame_t* frame, cef_request_t* request) noexcept {
  release_args(browser, frame, request);
  return nullptr;
}

cef_return_value_t ResourceRequestHandler::on_before_resource_load(
    cef_browser_t* browser, cef_frame_t* frame, cef_request_t* request,
    cef_callback_t* callback) noexcept {
  release_args(browser, frame, callback);
  const auto held_request = CefRef<cef_request_t>::adopt(request);
  if (!held_request)
    return RV_CONTINUE;

  {
    // The lock covers the timeline update and the token read, and it is released before
    // complete_sign_in runs.
    auto locked = state_->lock();
    locked.timeline().page_requested();
    const CefString name(HEADER_TOKEN_HEADER);
    const CefString value(locked.header_token());
    // The final 1 overwrites any header of the same name the page set.
    held_request->set_header_by_name(held_request.get(), name.get(), value.get(), 1);
  }
  const std::string url = take_utf8(held_request->get_url(held_request.get()));
  // The header is already set, but the request is cancelled, so nothing loads from the completion
  // URL.
  if (is_completion_url(url)) {
    complete_sign_in(*state_, url);
    return RV_CANCEL;
  }
  // Frames navigate only where the lockdown lets them, whichever way the navigation came.
  const cef_resource_type_t type = held_request->get_resource_type(held_request.get());
  // Only frame loads are checked; subresources such as images or scripts load without the lockdown
  // check.
  if ((type == RT_MAIN_FRAME || type == RT_SUB_FRAME) &&
      is_navigation_refused(url, type == RT_MAIN_FRAME ? "main frame request" : "frame request"))
    return RV_CANCEL;
  return RV_CONTINUE;
}

// nullptr lets the framework load the resource its usual way.
cef_resource_handler_t* ResourceRequestHandler::get_resource_handler(
    cef_browser_t* browser, cef_frame_t* frame, cef_request_t* request) noexcept {
  release_args(browser, frame, request);
  return nullptr;
}

void ResourceRequestHandler::on_resource_redirect(cef_browser_t* browser, cef_frame_t* frame,
                                                  cef_request_t* request, cef_response_t* response,
                                                  cef_string_t* /*new_url*/) noexcept {
  release_args(browser, frame, request, response);
}

int ResourceRequestHandler::on_resource_response(cef_browser_t* browser, cef_frame_t* frame,
                                                 cef_request_t* request,
                                                 cef_response_t* response) noexcept {
  release_args(browser, frame, request, response);
  return 0;
}

cef_response_filter_t* ResourceRequestHandler::get_resource_response_filter(
    cef_browser_t* browser, cef_frame_t* frame, cef_request_t* request,
    cef_response_t* response) noexcept {
  release_args(browser, frame, request, response);
  return nullptr;
}

void ResourceRequestHandler::on_resource_load_complete(
    cef_browser_t* browser, cef_frame_t* frame, cef_request_t* request, cef_response_t* response,
    cef_urlrequest_status_t /*status*/, std::int64_t /*received_content_length*/) noexcept {
  release_args(browser, frame, request, response);
}

void ResourceRequestHandler::on_protocol_execution(cef_browser_t* browser, cef_frame_t* frame,
                                                   cef_request_t* request,
                                                   int* allow_os_execution) noexcept {
  release_args(browser, frame);
  const auto held_request = CefRef<cef_request_t>::adopt(request);
  // Refused before anything else, so even a request without a URL never reaches the operating
  // system.
  if (allow_os_execution != nullptr)
    *allow_os_execution = 0;
  // A null request is still refused, and it is logged with the scheme of an empty string.
  const std::string url =
      held_request ? take_utf8(held_request->get_url(held_request.get())) : std::string();
  lockdown::log_refusal("external protocol " + lockdown::scheme_of(url), "os hand-over");
}

}  // namespace vt::cef_host
