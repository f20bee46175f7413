#include "app.h"

#include "browser_process_handler.h"
#include "cef_util/cef_handler.h"
#include "cef_util/release_args.h"

namespace vt::cef_host {

SignInApp::SignInApp(LaunchValues launch_values)
    : browser_process_handler_(create_browser_process_handler(std::move(launch_values))) {}

void SignInApp::bind(cef_app_t& app) {
  bind_slot<&SignInApp::on_before_command_line_processing>(app.on_before_command_line_processing);
  bind_slot<&SignInApp::on_register_custom_schemes>(app.on_register_custom_schemes);
  bind_slot<&SignInApp::get_browser_process_handler>(app.get_browser_process_handler);
  // The resource-bundle and render-process handlers stay NULL: there are none.
}

void SignInApp::on_before_command_line_processing(const cef_string_t* /*process_type*/,
                                                  cef_command_line_t* command_line) noexcept {
  // No switch is added; the reference the framework handed over is returned at once.
  release_args(command_line);
}

void SignInApp::on_register_custom_schemes(cef_scheme_registrar_t* /*registrar*/) noexcept {
  // The completion scheme is recognised by its URL prefix, so nothing is registered.
}

cef_browser_process_handler_t* SignInApp::get_browser_process_handler() noexcept {
  return browser_process_handler_.share();
}

CefRef<cef_app_t> create_app(LaunchValues launch_values) {
  return make_handler<SignInApp>(std::move(launch_values));
}

}  // namespace vt::cef_host
