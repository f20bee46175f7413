// Browser-level request callbacks: every request gets a resource-request handler; navigations
// go only where the lockdown lets a page go; certificate errors never continue; everything else
// keeps the framework's default answer.
#pragma once

#include <cstddef>
#include <memory>

#include "include/capi/cef_request_handler_capi.h"

namespace vt::cef_host {

// A forward declaration is enough: the class only holds ClientState through a shared_ptr.
class ClientState;

// Its members are bound into the C request-handler struct named by CType; every call arrives
// through those slots.
class RequestHandler {
 public:
  using CType = cef_request_handler_t;

  // The shared state is kept only to hand to each ResourceRequestHandler it creates.
  explicit RequestHandler(std::shared_ptr<ClientState> state) noexcept : state_(std::move(state)) {}
  // Static, because it fills the struct's function slots and uses no instance data.
  static void bind(cef_request_handler_t& handler);

  // UI thread.
  int on_before_browse(cef_browser_t* browser, cef_frame_t* frame, cef_request_t* request,
                       int user_gesture, int is_redirect) noexcept;
  // UI thread. Returns 1 to refuse a link the lockdown does not allow; an allowed one opens in the
  // same browser.
  int on_open_urlfrom_tab(cef_browser_t* browser, cef_frame_t* frame,
                          const cef_string_t* target_url,
                          cef_window_open_disposition_t target_disposition,
                          int user_gesture) noexcept;
  // IO thread. A new handler for every request; `disable_default_handling` is left alone.
  cef_resource_request_handler_t* get_resource_request_handler(
      cef_browser_t* browser, cef_frame_t* frame, cef_request_t* request, int is_navigation,
      int is_download, const cef_string_t* request_initiator,
      int* disable_default_handling) noexcept;
  // Gives no credentials: always 0, which cancels the authentication request.
  int get_auth_credentials(cef_browser_t* browser, const cef_string_t* origin_url, int is_proxy,
                           const cef_string_t* host, int port, const cef_string_t* realm,
                           const cef_string_t* scheme, cef_auth_callback_t* callback) noexcept;
  // Always returns 1 after cancelling the request, so a certificate error never continues.
  int on_certificate_error(cef_browser_t* browser, cef_errorcode_t cert_error,
                           const cef_string_t* request_url, cef_sslinfo_t* ssl_info,
                           cef_callback_t* callback) noexcept;
  // Releases the certificate array and its elements and returns 0, keeping the framework's
  // default.
  int on_select_client_certificate(cef_browser_t* browser, int is_proxy, const cef_string_t* host,
                                   int port, std::size_t certificates_count,
                                   cef_x509_certificate_t* const* certificates,
                                   cef_select_client_certificate_callback_t* callback) noexcept;
  // Only releases the browser reference.
  void on_render_view_ready(cef_browser_t* browser) noexcept;
  // Returns 0, the framework's default for an unresponsive renderer.
  int on_render_process_unresponsive(cef_browser_t* browser,
                                     cef_unresponsive_process_callback_t* callback) noexcept;
  // Only releases the browser reference.
  void on_render_process_responsive(cef_browser_t* browser) noexcept;
  // Only releases the browser reference; the termination details are ignored.
  void on_render_process_terminated(cef_browser_t* browser, cef_termination_status_t status,
                                    int error_code, const cef_string_t* error_string) noexcept;
  // Only releases the browser reference.
  void on_document_available_in_main_frame(cef_browser_t* browser) noexcept;

 private:
  // Shared with each per-request handler; this class reads nothing from it.
  std::shared_ptr<ClientState> state_;
};

}  // namespace vt::cef_host
