// Browser life span: keeps ClientState's list of browsers and ends the sign-in when the last
// one has closed. Popups are created with this same client, so they are listed and closed like
// the main browser. All callbacks on the UI thread.
#pragma once

#include <memory>

#include "include/capi/cef_client_capi.h"
#include "include/capi/cef_life_span_handler_capi.h"

namespace vt::cef_host {

class ClientState;

class LifeSpanHandler {
 public:
  using CType = cef_life_span_handler_t;

  explicit LifeSpanHandler(std::shared_ptr<ClientState> state) noexcept
      : state_(std::move(state)) {}
  static void bind(cef_life_span_handler_t& handler);

  // Lets a popup to a page the lockdown allows open with the framework's defaults and this
  // client (out-parameters untouched); refuses the rest.
  int on_before_popup(cef_browser_t* browser, cef_frame_t* frame, int popup_id,
                      const cef_string_t* target_url, const cef_string_t* target_frame_name,
                      cef_window_open_disposition_t target_disposition, int user_gesture,
                      const cef_popup_features_t* popup_features, cef_window_info_t* window_info,
                      cef_client_t** client, cef_browser_settings_t* settings,
                      cef_dictionary_value_t** extra_info, int* no_javascript_access) noexcept;
  void on_before_popup_aborted(cef_browser_t* browser, int popup_id) noexcept;
  void on_before_dev_tools_popup(cef_browser_t* browser, cef_window_info_t* window_info,
                                 cef_client_t** client, cef_browser_settings_t* settings,
                                 cef_dictionary_value_t** extra_info,
                                 int* use_default_window) noexcept;
  // Lists the browser. One created after the outcome was delivered is closed at once: the close
  // request that went with the outcome could not see it, and it would stay open for good.
  void on_after_created(cef_browser_t* browser) noexcept;
  // The framework closes the browser itself.
  int do_close(cef_browser_t* browser) noexcept;
  // Unlists the browser; after the last one, writes `cancelled` unless an outcome was written
  // before and ends the message loop. The sign-in window's own browser going ends the sign-in
  // the same way even while popups are open: they are closed.
  void on_before_close(cef_browser_t* browser) noexcept;

 private:
  std::shared_ptr<ClientState> state_;
};

}  // namespace vt::cef_host
