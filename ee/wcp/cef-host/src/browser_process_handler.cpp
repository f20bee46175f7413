#include "browser_process_handler.h"

#include <chrono>
#include <string>
#include <utility>

#include "cef_util/cef_handler.h"
#include "cef_util/release_args.h"
#include "handler/client_state.h"
#include "handler/completion.h"
#include "handler/resource_request_handler.h"
#include "handler/sign_in_state.h"
#include "handler/ui_tasks.h"
#include "lockdown/policy.h"
#include "lockdown/preferences.h"
#include "log/log.h"
#include "result_frame/outcome.h"
#include "sign_in_window.h"
#include "sysd/sysd.h"

namespace vt::cef_host {
namespace {

constexpr std::string_view LOG_TARGET = "vt_cef::app";

}  // namespace

void SignInBrowserProcessHandler::bind(cef_browser_process_handler_t& handler) {
  bind_slot<&SignInBrowserProcessHandler::on_register_custom_preferences>(
      handler.on_register_custom_preferences);
  bind_slot<&SignInBrowserProcessHandler::on_context_initialized>(handler.on_context_initialized);
  bind_slot<&SignInBrowserProcessHandler::on_before_child_process_launch>(
      handler.on_before_child_process_launch);
  bind_slot<&SignInBrowserProcessHandler::on_already_running_app_relaunch>(
      handler.on_already_running_app_relaunch);
  bind_slot<&SignInBrowserProcessHandler::on_schedule_message_pump_work>(
      handler.on_schedule_message_pump_work);
  // No default client and no request-context handler: those slots stay NULL.
}

void SignInBrowserProcessHandler::on_register_custom_preferences(
    cef_preferences_type_t /*type*/, cef_preference_registrar_t* /*registrar*/) noexcept {}

void SignInBrowserProcessHandler::on_context_initialized() noexcept {
  lockdown::apply_preferences();
  if (auto launch_values = std::exchange(launch_values_, std::nullopt))
    post_ui_task(make_handler<StartSignInTask>(std::move(*launch_values)));
}

void SignInBrowserProcessHandler::on_before_child_process_launch(
    cef_command_line_t* command_line) noexcept {
  release_args(command_line);
}

// Handled by doing nothing: the default would open a full browser window on the logon screen.
int SignInBrowserProcessHandler::on_already_running_app_relaunch(
    cef_command_line_t* command_line, const cef_string_t* /*current_directory*/) noexcept {
  release_args(command_line);
  VT_WARN(lockdown::LOG_TARGET,
          "refused a relaunch: another start with the same cache root while a sign-in runs");
  return 1;
}

void SignInBrowserProcessHandler::on_schedule_message_pump_work(int64_t /*delay_ms*/) noexcept {}

CefRef<cef_browser_process_handler_t> create_browser_process_handler(LaunchValues launch_values) {
  return make_handler<SignInBrowserProcessHandler>(std::move(launch_values));
}

void StartSignInTask::bind(cef_task_t& task) {
  bind_slot<&StartSignInTask::execute>(task.execute);
}

void StartSignInTask::execute() noexcept {
  start_sign_in(launch_values_);
}

std::string refused_sign_in_url_text(std::string_view url) {
  if (url.empty())
    return "the daemon's sign-in URL was refused: it is empty";
  return "the daemon's sign-in URL was refused: its scheme " + lockdown::scheme_of(url) +
         " is not http: or https:";
}

void start_sign_in(const LaunchValues& launch_values) {
  const auto started = std::chrono::steady_clock::now();
  VT_INFO(LOG_TARGET, "starting interactive auth with login hint {}",
          launch_values.login_hint.value_or("<none>"));

  // Made before the daemon is asked: from here on the credential provider can cancel, and the
  // result pipe has its one owner.
  std::shared_ptr<ClientState> state = create_client_state(
      adopt_sign_in_pipes(launch_values.result_pipe, launch_values.control_pipe));

  auto response = sys_auth_start_async(launch_values.login_hint, state->daemon_calls_stop());
  if (state->daemon_calls_stop().stop_requested()) {
    // Cancelled while the daemon was asked: the outcome is written, the daemon's answer moot.
    VT_INFO(LOG_TARGET, "the sign-in ended before the sign-in window was opened");
    cef_quit_message_loop();
    return;
  }
  if (!response) {
    const std::string text = response.error().message();
    VT_ERROR(LOG_TARGET, "sys_auth_start_async failed: {} (daemon endpoint {})", text,
             configured_endpoint());
    deliver_outcome(state->lock(), vt::platform::Outcome::error(text));
    cef_quit_message_loop();
    return;
  }

  const auto answered = std::chrono::steady_clock::now();
  state->lock().timeline().start_call_answered(answered);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(answered - started);
  VT_INFO(LOG_TARGET, "got the sign-in URL after {}ms", elapsed.count());

  if (!is_valid_header_value(response->header_token)) {
    // Never logged: it is a secret, and the reason it cannot be used may be a line break.
    VT_ERROR(LOG_TARGET, "{}", UNUSABLE_HEADER_TOKEN_TEXT);
    deliver_outcome(state->lock(),
                    vt::platform::Outcome::error(std::string(UNUSABLE_HEADER_TOKEN_TEXT)));
    cef_quit_message_loop();
    return;
  }
  // Not even about:blank: an empty window that nothing would ever complete.
  if (!is_completion_url(response->url) && !lockdown::is_web_url(response->url)) {
    const std::string text = refused_sign_in_url_text(response->url);
    VT_ERROR(LOG_TARGET, "{}", text);
    deliver_outcome(state->lock(), vt::platform::Outcome::error(text));
    cef_quit_message_loop();
    return;
  }
  state->lock().set_header_token(std::move(response->header_token));
  open_sign_in_window(std::move(response->url), std::move(state));
}

}  // namespace vt::cef_host
