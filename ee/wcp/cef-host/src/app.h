// The application object: the root of the host's framework callbacks in the browser process.
#pragma once

#include "include/capi/cef_app_capi.h"

#include "cef_util/cef_ref.h"
#include "startup/launch_values.h"

namespace vt::cef_host {

// Hands each request for the browser-process handler a reference to its one handler, which
// holds the launch values. Called on the UI thread; counted from any thread.
class SignInApp {
 public:
  using CType = cef_app_t;

  explicit SignInApp(LaunchValues launch_values);
  static void bind(cef_app_t& app);

  void on_before_command_line_processing(const cef_string_t* process_type,
                                         cef_command_line_t* command_line) noexcept;
  void on_register_custom_schemes(cef_scheme_registrar_t* registrar) noexcept;
  cef_browser_process_handler_t* get_browser_process_handler() noexcept;

 private:
  CefRef<cef_browser_process_handler_t> browser_process_handler_;
};

// The application object with one reference for the caller.
CefRef<cef_app_t> create_app(LaunchValues launch_values);

}  // namespace vt::cef_host
