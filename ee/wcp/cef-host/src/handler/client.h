// The browser client: the root of the handlers the sign-in browser is created with.
//
// The life-span and request handlers run the sign-in; the lockdown's handlers (lockdown/) keep
// the window to it; the rest (audio, display, find, focus, frame, load, print, render) keep the
// framework's defaults, which open nothing. Each getter builds a new handler. The client and
// its handlers carry nothing but their reference to the sign-in's record.
#pragma once

#include <memory>

#include "include/capi/cef_client_capi.h"

#include "cef_util/cef_ref.h"

namespace vt::cef_host {

class ClientState;

class BrowserClient {
 public:
  using CType = cef_client_t;

  explicit BrowserClient(std::shared_ptr<ClientState> state) noexcept : state_(std::move(state)) {}
  static void bind(cef_client_t& client);

  // UI thread.
  cef_audio_handler_t* get_audio_handler() noexcept { return nullptr; }
  cef_command_handler_t* get_command_handler() noexcept;
  cef_context_menu_handler_t* get_context_menu_handler() noexcept;
  cef_dialog_handler_t* get_dialog_handler() noexcept;
  cef_display_handler_t* get_display_handler() noexcept { return nullptr; }
  cef_download_handler_t* get_download_handler() noexcept;
  cef_drag_handler_t* get_drag_handler() noexcept;
  cef_find_handler_t* get_find_handler() noexcept { return nullptr; }
  cef_focus_handler_t* get_focus_handler() noexcept { return nullptr; }
  cef_frame_handler_t* get_frame_handler() noexcept { return nullptr; }
  cef_permission_handler_t* get_permission_handler() noexcept;
  cef_jsdialog_handler_t* get_jsdialog_handler() noexcept;
  cef_keyboard_handler_t* get_keyboard_handler() noexcept;
  cef_life_span_handler_t* get_life_span_handler() noexcept;
  cef_load_handler_t* get_load_handler() noexcept { return nullptr; }
  cef_print_handler_t* get_print_handler() noexcept { return nullptr; }
  cef_render_handler_t* get_render_handler() noexcept { return nullptr; }
  cef_request_handler_t* get_request_handler() noexcept;
  // Not handled.
  int on_process_message_received(cef_browser_t* browser, cef_frame_t* frame,
                                  cef_process_id_t source_process,
                                  cef_process_message_t* message) noexcept;

 private:
  std::shared_ptr<ClientState> state_;
};

// A new client holding one reference to `state`. UI thread, once per process.
CefRef<cef_client_t> create_client(std::shared_ptr<ClientState> state);

}  // namespace vt::cef_host
