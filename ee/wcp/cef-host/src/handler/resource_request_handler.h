// Per-request callbacks: the header token on every request, and the completion URL caught and
// cancelled. All on the framework's IO thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "include/capi/cef_resource_request_handler_capi.h"

namespace vt::cef_host {

class ClientState;

inline constexpr std::string_view HEADER_TOKEN_HEADER = "X-Vantorine-Platform-Auth-DTH";
inline constexpr std::string_view COMPLETION_URL_PREFIX = "vantorine-signin://";

// Whether `url` begins with the completion scheme, byte for byte.
bool is_completion_url(std::string_view url) noexcept;

// A navigation of a frame or a popup to `url` that the lockdown refuses: one Info line, reached
// `how`. The completion URL is always let through to the request interception.
bool is_navigation_refused(std::string_view url, std::string_view how);

// Whether `token` can go out as the header's value as it is: no control character (a CR or LF
// would add a header of its own, a NUL cut the value short). Spaces, tabs, visible characters,
// UTF-8 and the empty value are fine.
bool is_valid_header_value(std::string_view token) noexcept;

class ResourceRequestHandler {
 public:
  using CType = cef_resource_request_handler_t;

  explicit ResourceRequestHandler(std::shared_ptr<ClientState> state) noexcept
      : state_(std::move(state)) {}
  static void bind(cef_resource_request_handler_t& handler);

  cef_cookie_access_filter_t* get_cookie_access_filter(cef_browser_t* browser, cef_frame_t* frame,
                                                       cef_request_t* request) noexcept;
  // Adds the header token; a request to the completion URL runs the sign-in completion (the
  // daemon call without the state lock) and is cancelled, and so is a frame's navigation the
  // lockdown refuses. A NULL request passes unchanged.
  cef_return_value_t on_before_resource_load(cef_browser_t* browser, cef_frame_t* frame,
                                             cef_request_t* request,
                                             cef_callback_t* callback) noexcept;
  cef_resource_handler_t* get_resource_handler(cef_browser_t* browser, cef_frame_t* frame,
                                               cef_request_t* request) noexcept;
  void on_resource_redirect(cef_browser_t* browser, cef_frame_t* frame, cef_request_t* request,
                            cef_response_t* response, cef_string_t* new_url) noexcept;
  int on_resource_response(cef_browser_t* browser, cef_frame_t* frame, cef_request_t* request,
                           cef_response_t* response) noexcept;
  cef_response_filter_t* get_resource_response_filter(cef_browser_t* browser, cef_frame_t* frame,
                                                      cef_request_t* request,
                                                      cef_response_t* response) noexcept;
  void on_resource_load_complete(cef_browser_t* browser, cef_frame_t* frame, cef_request_t* request,
                                 cef_response_t* response, cef_urlrequest_status_t status,
                                 std::int64_t received_content_length) noexcept;
  // The operating system never gets a URL: its protocol handlers run with the machine's rights.
  void on_protocol_execution(cef_browser_t* browser, cef_frame_t* frame, cef_request_t* request,
                             int* allow_os_execution) noexcept;

 private:
  std::shared_ptr<ClientState> state_;
};

}  // namespace vt::cef_host
