/*
 * Connects the framework's browser-level request callbacks to RequestHandler members.
 * on_before_browse and on_open_urlfrom_tab ask is_navigation_refused whether a main frame, a frame
 * or a link may go to a URL. get_resource_request_handler creates a new ResourceRequestHandler
 * sharing this ClientState for each request. on_certificate_error cancels the request and logs it.
 * The other callbacks only release their arguments and return the framework's default answer,
 * usually 0.
 */
#include "handler/request_handler.h"

#include "cef_util/cef_handler.h"
#include "cef_util/cef_ref.h"
#include "cef_util/cef_string.h"
#include "cef_util/release_args.h"
#include "handler/resource_request_handler.h"
#include "lockdown/policy.h"

namespace vt::cef_host {

void RequestHandler::bind(cef_request_handler_t& handler) {
  bind_slot<&RequestHandler::on_before_browse>(handler.on_before_browse);
  bind_slot<&RequestHandler::on_open_urlfrom_tab>(handler.on_open_urlfrom_tab);
  bind_slot<&RequestHandler::get_resource_request_handler>(handler.get_resource_request_handler);
  bind_slot<&RequestHandler::get_auth_credentials>(handler.get_auth_credentials);
  bind_slot<&RequestHandler::on_certificate_error>(handler.on_certificate_error);
  bind_slot<&RequestHandler::on_select_client_certificate>(handler.on_select_client_certificate);
  bind_slot<&RequestHandler::on_render_view_ready>(handler.on_render_view_ready);
  bind_slot<&RequestHandler::on_render_process_unresponsive>(
      handler.on_render_process_unresponsive);
  bind_slot<&RequestHandler::on_render_process_responsive>(handler.on_render_process_responsive);
  bind_slot<&RequestHandler::on_render_process_terminated>(handler.on_render_process_terminated);
  bind_slot<&RequestHandler::on_document_available_in_main_frame>(
      handler.on_document_available_in_main_frame);
}

// Returns 1 to cancel the navigation. A missing frame counts as the main frame, which only changes
// the log label.
int RequestHandler::on_before_browse(cef_browser_t* browser, cef_frame_t* frame,
                                     cef_request_t* request, int /*user_gesture*/,
                                     int /*is_redirect*/) noexcept {
  release_args(browser);
  const auto held_frame = CefRef<cef_frame_t>::adopt(frame);
  const auto held_request = CefRef<cef_request_t>::adopt(request);
  // Without a request there is no URL to check, so the navigation proceeds.
  if (!held_request)
    return 0;
  const bool main_frame = !held_frame || held_frame->is_main(held_frame.get()) != 0;
  // take_utf8 takes over the string that get_url returns and converts it to UTF-8.
  const std::string url = take_utf8(held_request->get_url(held_request.get()));
  return is_navigation_refused(url, main_frame ? "main frame" : "frame") ? 1 : 0;
}

int RequestHandler::on_open_urlfrom_tab(cef_browser_t* browser, cef_frame_t* frame,
                                        const cef_string_t* target_url,
                                        cef_window_open_disposition_t /*target_disposition*/,
                                        int /*user_gesture*/) noexcept {
  release_args(browser, frame);
  // Allowed, it opens in the sign-in browser itself, never in a new one.
  return is_navigation_refused(to_utf8(target_url), "link") ? 1 : 0;
}

cef_resource_request_handler_t* RequestHandler::get_resource_request_handler(
    cef_browser_t* browser, cef_frame_t* frame, cef_request_t* request, int /*is_navigation*/,
    int /*is_download*/, const cef_string_t* /*request_initiator*/,
    int* /*disable_default_handling*/) noexcept {
  release_args(browser, frame, request);
  // Each call builds a new handler holding a share of the state; pass() hands its reference to the
  // framework.
  return make_handler<ResourceRequestHandler>(state_).pass();
}

int RequestHandler::get_auth_credentials(cef_browser_t* browser, const cef_string_t* /*origin_url*/,
                                         int /*is_proxy*/, const cef_string_t* /*host*/,
                                         int /*port*/, const cef_string_t* /*realm*/,
                                         const cef_string_t* /*scheme*/,
                                         cef_auth_callback_t* callback) noexcept {
  // Returning 0 cancels the authentication request without asking for credentials; the callback is
  // released unused.
  release_args(browser, callback);
  return 0;
}

// Cancelled here rather than left to the framework, whose error page may offer to go on.
int RequestHandler::on_certificate_error(cef_browser_t* browser, cef_errorcode_t cert_error,
                                         const cef_string_t* request_url, cef_sslinfo_t* ssl_info,
                                         cef_callback_t* callback) noexcept {
  release_args(browser, ssl_info);
  // Cancelling the callback makes the request fail instead of proceeding past the error.
  if (auto held = CefRef<cef_callback_t>::adopt(callback))
    held->cancel(held.get());
  // Logs the numeric error code and only the origin of the URL, not its full path.
  lockdown::log_refusal("certificate error " + std::to_string(static_cast<int>(cert_error)) +
                            " of " + lockdown::origin_of(to_utf8(request_url)),
                        "page");
  // Returning 1 tells the framework the callback was dealt with here.
  return 1;
}

int RequestHandler::on_select_client_certificate(
    cef_browser_t* browser, int /*is_proxy*/, const cef_string_t* /*host*/, int /*port*/,
    std::size_t certificates_count, cef_x509_certificate_t* const* certificates,
    cef_select_client_certificate_callback_t* callback) noexcept {
  // Each certificate in the array carries its own reference, so every element is released along
  // with the array.
  release_array(certificates_count, certificates);
  release_args(browser, callback);
  // Returning 0 keeps the framework's default choice; no certificate is picked here.
  return 0;
}

void RequestHandler::on_render_view_ready(cef_browser_t* browser) noexcept {
  release_args(browser);
}

int RequestHandler::on_render_process_unresponsive(
    cef_browser_t* browser, cef_unresponsive_process_callback_t* callback) noexcept {
  release_args(browser, callback);
  // Returning 0 leaves an unresponsive renderer to the framework's default handling.
  return 0;
}

void RequestHandler::on_render_process_responsive(cef_browser_t* browser) noexcept {
  release_args(browser);
}

void RequestHandler::on_render_process_terminated(cef_browser_t* browser,
                                                  cef_termination_status_t /*status*/,
                                                  int /*error_code*/,
                                                  const cef_string_t* /*error_string*/) noexcept {
  release_args(browser);
}

void RequestHandler::on_document_available_in_main_frame(cef_browser_t* browser) noexcept {
  release_args(browser);
}

}  // namespace vt::cef_host
