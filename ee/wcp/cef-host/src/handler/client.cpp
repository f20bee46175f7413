/*
 * Connects the browser client's C callback table to the member functions of BrowserClient, then
 * answers each handler request with a newly built handler. The framework calls a getter, the
 * getter builds a handler with make_handler and hands that handler's reference to the framework
 * through pass(). The lockdown handlers are built without state. The life-span and request
 * handlers each get a copy of state_, so the shared ClientState lives as long as any of them.
 */
#include "handler/client.h"

#include "include/capi/cef_life_span_handler_capi.h"
#include "include/capi/cef_request_handler_capi.h"

#include "cef_util/cef_handler.h"
#include "cef_util/release_args.h"
#include "handler/life_span_handler.h"
#include "handler/request_handler.h"
#include "lockdown/handlers.h"

namespace vt::cef_host {

// Every slot is bound, including getters whose inline body returns nullptr. A null return keeps
// the framework's default for that handler.
void BrowserClient::bind(cef_client_t& client) {
  bind_slot<&BrowserClient::get_audio_handler>(client.get_audio_handler);
  bind_slot<&BrowserClient::get_command_handler>(client.get_command_handler);
  bind_slot<&BrowserClient::get_context_menu_handler>(client.get_context_menu_handler);
  bind_slot<&BrowserClient::get_dialog_handler>(client.get_dialog_handler);
  bind_slot<&BrowserClient::get_display_handler>(client.get_display_handler);
  bind_slot<&BrowserClient::get_download_handler>(client.get_download_handler);
  bind_slot<&BrowserClient::get_drag_handler>(client.get_drag_handler);
  bind_slot<&BrowserClient::get_find_handler>(client.get_find_handler);
  bind_slot<&BrowserClient::get_focus_handler>(client.get_focus_handler);
  bind_slot<&BrowserClient::get_frame_handler>(client.get_frame_handler);
  bind_slot<&BrowserClient::get_permission_handler>(client.get_permission_handler);
  bind_slot<&BrowserClient::get_jsdialog_handler>(client.get_jsdialog_handler);
  bind_slot<&BrowserClient::get_keyboard_handler>(client.get_keyboard_handler);
  bind_slot<&BrowserClient::get_life_span_handler>(client.get_life_span_handler);
  bind_slot<&BrowserClient::get_load_handler>(client.get_load_handler);
  bind_slot<&BrowserClient::get_print_handler>(client.get_print_handler);
  bind_slot<&BrowserClient::get_render_handler>(client.get_render_handler);
  bind_slot<&BrowserClient::get_request_handler>(client.get_request_handler);
  bind_slot<&BrowserClient::on_process_message_received>(client.on_process_message_received);
}

cef_command_handler_t* BrowserClient::get_command_handler() noexcept {
  return make_handler<lockdown::CommandHandler>().pass();
}

cef_context_menu_handler_t* BrowserClient::get_context_menu_handler() noexcept {
  return make_handler<lockdown::ContextMenuHandler>().pass();
}

cef_dialog_handler_t* BrowserClient::get_dialog_handler() noexcept {
  return make_handler<lockdown::DialogHandler>().pass();
}

cef_download_handler_t* BrowserClient::get_download_handler() noexcept {
  return make_handler<lockdown::DownloadHandler>().pass();
}

cef_drag_handler_t* BrowserClient::get_drag_handler() noexcept {
  return make_handler<lockdown::DragHandler>().pass();
}

cef_permission_handler_t* BrowserClient::get_permission_handler() noexcept {
  return make_handler<lockdown::PermissionHandler>().pass();
}

cef_jsdialog_handler_t* BrowserClient::get_jsdialog_handler() noexcept {
  return make_handler<lockdown::JsDialogHandler>().pass();
}

cef_keyboard_handler_t* BrowserClient::get_keyboard_handler() noexcept {
  return make_handler<lockdown::KeyboardHandler>().pass();
}

// Copying state_ adds one owner of the record per handler. The record therefore outlives the
// client if the framework keeps this handler longer.
cef_life_span_handler_t* BrowserClient::get_life_span_handler() noexcept {
  return make_handler<LifeSpanHandler>(state_).pass();
}

cef_request_handler_t* BrowserClient::get_request_handler() noexcept {
  return make_handler<RequestHandler>(state_).pass();
}

int BrowserClient::on_process_message_received(cef_browser_t* browser, cef_frame_t* frame,
                                               cef_process_id_t /*source_process*/,
                                               cef_process_message_t* message) noexcept {
  // The callback owns each counted argument it receives. None is kept here, so all three are
  // released, and a null one is skipped.
  release_args(browser, frame, message);
  // Zero reports the message as not handled.
  return 0;
}

// The new client starts with the only reference to itself and takes ownership of `state`.
CefRef<cef_client_t> create_client(std::shared_ptr<ClientState> state) {
  return make_handler<BrowserClient>(std::move(state));
}

}  // namespace vt::cef_host
