// The command and keyboard handlers: the two layers between a shortcut or a menu and Chrome's
// commands.
#include "cef_util/cef_handler.h"
#include "cef_util/release_args.h"
#include "lockdown/handlers.h"
#include "lockdown/policy.h"

namespace vt::cef_host::lockdown {

// Connects the framework's five command callbacks to the members below.
void CommandHandler::bind(cef_command_handler_t& handler) {
  bind_slot<&CommandHandler::on_chrome_command>(handler.on_chrome_command);
  bind_slot<&CommandHandler::is_chrome_app_menu_item_visible>(
      handler.is_chrome_app_menu_item_visible);
  bind_slot<&CommandHandler::is_chrome_app_menu_item_enabled>(
      handler.is_chrome_app_menu_item_enabled);
  bind_slot<&CommandHandler::is_chrome_page_action_icon_visible>(
      handler.is_chrome_page_action_icon_visible);
  bind_slot<&CommandHandler::is_chrome_toolbar_button_visible>(
      handler.is_chrome_toolbar_button_visible);
}

int CommandHandler::on_chrome_command(cef_browser_t* browser, int command_id,
                                      cef_window_open_disposition_t /*disposition*/) noexcept {
  // Releases the browser reference the framework passed with the call.
  release_args(browser);
  // Returning 0 lets Chrome run an allowed command; 1 marks the command as handled, so a refused
  // one does not run and is logged by name.
  if (is_allowed_command(command_id))
    return 0;
  log_refusal(command_name(command_id), "command");
  return 1;
}

// Reports every app menu item as hidden, whatever its id.
int CommandHandler::is_chrome_app_menu_item_visible(cef_browser_t* browser,
                                                    int /*command_id*/) noexcept {
  release_args(browser);
  return 0;
}

// Reports every app menu item as disabled as well.
int CommandHandler::is_chrome_app_menu_item_enabled(cef_browser_t* browser,
                                                    int /*command_id*/) noexcept {
  release_args(browser);
  return 0;
}

// No page action icon is ever shown.
int CommandHandler::is_chrome_page_action_icon_visible(
    cef_chrome_page_action_icon_type_t /*icon_type*/) noexcept {
  return 0;
}

// No toolbar button is ever shown.
int CommandHandler::is_chrome_toolbar_button_visible(
    cef_chrome_toolbar_button_type_t /*button_type*/) noexcept {
  return 0;
}

void KeyboardHandler::bind(cef_keyboard_handler_t& handler) {
  bind_slot<&KeyboardHandler::on_pre_key_event>(handler.on_pre_key_event);
}

int KeyboardHandler::on_pre_key_event(cef_browser_t* browser, const cef_key_event_t* event,
                                      cef_event_handle_t /*os_event*/,
                                      int* /*is_keyboard_shortcut*/) noexcept {
  release_args(browser);
  // A null event goes on to normal handling.
  if (event == nullptr)
    return 0;
  // A key combination named by refused_shortcut is logged and consumed (1); any other continues
  // (0); is_keyboard_shortcut is never set.
  const auto shortcut = refused_shortcut(*event);
  if (!shortcut)
    return 0;
  log_refusal("shortcut " + std::string(*shortcut), "key");
  return 1;
}

}  // namespace vt::cef_host::lockdown
