/*
 * Strips the context menu down to the editing items policy.h allows, and refuses any other command
 * that still arrives. bind fills the C struct's two slots with the member handlers. Before the
 * menu shows, disallowed items are removed and counted into one log line. When a command runs,
 * anything not allowed is swallowed and logged by name.
 */
#include <string>

#include "cef_util/cef_handler.h"
#include "cef_util/cef_ref.h"
#include "cef_util/release_args.h"
#include "lockdown/handlers.h"
#include "lockdown/policy.h"

namespace vt::cef_host::lockdown {

void ContextMenuHandler::bind(cef_context_menu_handler_t& handler) {
  bind_slot<&ContextMenuHandler::on_before_context_menu>(handler.on_before_context_menu);
  bind_slot<&ContextMenuHandler::on_context_menu_command>(handler.on_context_menu_command);
}

void ContextMenuHandler::on_before_context_menu(cef_browser_t* browser, cef_frame_t* frame,
                                                cef_context_menu_params_t* params,
                                                cef_menu_model_t* model) noexcept {
  release_args(browser, frame, params);
  const auto menu = CefRef<cef_menu_model_t>::adopt(model);
  if (!menu)
    return;
  // From the end, so that the indices still to visit do not move. Separators and submenus go
  // with the rest.
  std::size_t removed = 0;
  // The post-decrement test checks first and steps down after, so with 3 items it visits 2, 1 and
  // then 0, and the unsigned index never wraps.
  for (std::size_t index = menu->get_count(menu.get()); index-- > 0;) {
    if (!is_allowed_menu_item(menu->get_command_id_at(menu.get(), index)) &&
        menu->remove_at(menu.get(), index) != 0)
      ++removed;
  }
  if (removed != 0)
    log_refusal(std::to_string(removed) + " context menu items", "context menu");
}

int ContextMenuHandler::on_context_menu_command(cef_browser_t* browser, cef_frame_t* frame,
                                                cef_context_menu_params_t* params, int command_id,
                                                cef_event_flags_t /*event_flags*/) noexcept {
  release_args(browser, frame, params);
  // 0 lets the framework run an allowed command. 1 marks the command handled, so nothing runs.
  if (is_allowed_menu_item(command_id))
    return 0;
  log_refusal(command_name(command_id), "context menu");
  return 1;
}

}  // namespace vt::cef_host::lockdown
