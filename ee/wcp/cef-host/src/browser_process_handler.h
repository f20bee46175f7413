// The browser-process handler and the start of the sign-in once the framework is ready.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "include/capi/cef_app_capi.h"
#include "include/capi/cef_task_capi.h"

#include "cef_util/cef_ref.h"
#include "startup/launch_values.h"

namespace vt::cef_host {

// One per application object. The launch values go to the one start task: the pipes they name
// are adopted once. UI thread.
class SignInBrowserProcessHandler {
 public:
  using CType = cef_browser_process_handler_t;

  explicit SignInBrowserProcessHandler(LaunchValues launch_values)
      : launch_values_(std::move(launch_values)) {}
  static void bind(cef_browser_process_handler_t& handler);

  void on_register_custom_preferences(cef_preferences_type_t type,
                                      cef_preference_registrar_t* registrar) noexcept;
  // Posts the start task rather than starting here, so that the sign-in begins on a later turn
  // of the message loop.
  void on_context_initialized() noexcept;
  void on_before_child_process_launch(cef_command_line_t* command_line) noexcept;
  int on_already_running_app_relaunch(cef_command_line_t* command_line,
                                      const cef_string_t* current_directory) noexcept;
  void on_schedule_message_pump_work(int64_t delay_ms) noexcept;

 private:
  std::optional<LaunchValues> launch_values_;  // until the start task has them
};

CefRef<cef_browser_process_handler_t> create_browser_process_handler(LaunchValues launch_values);

// Runs start_sign_in. UI thread, once per process.
class StartSignInTask {
 public:
  using CType = cef_task_t;

  explicit StartSignInTask(LaunchValues launch_values) : launch_values_(std::move(launch_values)) {}
  static void bind(cef_task_t& task);
  void execute() noexcept;

 private:
  LaunchValues launch_values_;
};

// The error outcome when the daemon's header token cannot be sent as a header value.
inline constexpr std::string_view UNUSABLE_HEADER_TOKEN_TEXT =
    "the daemon's header token is not a valid header value";

// The error outcome when the daemon's sign-in URL is not one the window may open (http:, https:
// or the completion URL): names the scheme, never more of the URL.
std::string refused_sign_in_url_text(std::string_view url);

// Adopts the pipes `launch_values` names, asks the daemon to start the interactive sign-in and
// opens the sign-in window; when the daemon fails, reports the failure on the result pipe and
// ends the message loop. UI thread, once per process; blocks it for as long as the daemon takes.
void start_sign_in(const LaunchValues& launch_values);

}  // namespace vt::cef_host
