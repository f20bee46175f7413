// The client's handlers that keep the sign-in window to the sign-in (policy.h says what stays).
// None carries state: each refuses on its own, so the client builds a new one per call, for the
// sign-in browser and its popups alike. All callbacks on the UI thread.
#pragma once

#include <cstdint>

#include "include/capi/cef_command_handler_capi.h"
#include "include/capi/cef_context_menu_handler_capi.h"
#include "include/capi/cef_dialog_handler_capi.h"
#include "include/capi/cef_download_handler_capi.h"
#include "include/capi/cef_drag_handler_capi.h"
#include "include/capi/cef_jsdialog_handler_capi.h"
#include "include/capi/cef_keyboard_handler_capi.h"
#include "include/capi/cef_permission_handler_capi.h"

namespace vt::cef_host::lockdown {

// Chrome's commands, whether a shortcut, a menu or a button runs them: only editing and zoom.
// The app menu, toolbar buttons and page-action icons are hidden.
class CommandHandler {
 public:
  using CType = cef_command_handler_t;
  static void bind(cef_command_handler_t& handler);

  int on_chrome_command(cef_browser_t* browser, int command_id,
                        cef_window_open_disposition_t disposition) noexcept;
  int is_chrome_app_menu_item_visible(cef_browser_t* browser, int command_id) noexcept;
  int is_chrome_app_menu_item_enabled(cef_browser_t* browser, int command_id) noexcept;
  int is_chrome_page_action_icon_visible(cef_chrome_page_action_icon_type_t icon_type) noexcept;
  int is_chrome_toolbar_button_visible(cef_chrome_toolbar_button_type_t button_type) noexcept;
};

// Chrome's shortcuts to refused commands are swallowed before they become commands.
class KeyboardHandler {
 public:
  using CType = cef_keyboard_handler_t;
  static void bind(cef_keyboard_handler_t& handler);

  int on_pre_key_event(cef_browser_t* browser, const cef_key_event_t* event,
                       cef_event_handle_t os_event, int* is_keyboard_shortcut) noexcept;
};

// Every file dialog is cancelled: the framework's own is a shell window with the machine's
// rights, from which a person can start any program.
class DialogHandler {
 public:
  using CType = cef_dialog_handler_t;
  static void bind(cef_dialog_handler_t& handler);

  int on_file_dialog(cef_browser_t* browser, cef_file_dialog_mode_t mode, const cef_string_t* title,
                     const cef_string_t* default_file_path, cef_string_list_t accept_filters,
                     cef_string_list_t accept_extensions, cef_string_list_t accept_descriptions,
                     cef_file_dialog_callback_t* callback) noexcept;
};

// Nothing is downloaded: a download's bubble opens folders and files.
class DownloadHandler {
 public:
  using CType = cef_download_handler_t;
  static void bind(cef_download_handler_t& handler);

  int can_download(cef_browser_t* browser, const cef_string_t* url,
                   const cef_string_t* request_method) noexcept;
  int on_before_download(cef_browser_t* browser, cef_download_item_t* download_item,
                         const cef_string_t* suggested_name,
                         cef_before_download_callback_t* callback) noexcept;
  void on_download_updated(cef_browser_t* browser, cef_download_item_t* download_item,
                           cef_download_item_callback_t* callback) noexcept;
};

// The context menu keeps its editing items only, and nothing else can run from it.
class ContextMenuHandler {
 public:
  using CType = cef_context_menu_handler_t;
  static void bind(cef_context_menu_handler_t& handler);

  void on_before_context_menu(cef_browser_t* browser, cef_frame_t* frame,
                              cef_context_menu_params_t* params, cef_menu_model_t* model) noexcept;
  int on_context_menu_command(cef_browser_t* browser, cef_frame_t* frame,
                              cef_context_menu_params_t* params, int command_id,
                              cef_event_flags_t event_flags) noexcept;
};

// Camera, microphone, screen and every other permission the page asks for are denied, without
// a prompt.
class PermissionHandler {
 public:
  using CType = cef_permission_handler_t;
  static void bind(cef_permission_handler_t& handler);

  int on_request_media_access_permission(cef_browser_t* browser, cef_frame_t* frame,
                                         const cef_string_t* requesting_origin,
                                         uint32_t requested_permissions,
                                         cef_media_access_callback_t* callback) noexcept;
  int on_show_permission_prompt(cef_browser_t* browser, uint64_t prompt_id,
                                const cef_string_t* requesting_origin,
                                uint32_t requested_permissions,
                                cef_permission_prompt_callback_t* callback) noexcept;
};

// A page's beforeunload handler never holds the window: closing and cancelling do not wait for
// a click. alert, confirm and prompt keep the framework's own dialogs (they open nothing).
class JsDialogHandler {
 public:
  using CType = cef_jsdialog_handler_t;
  static void bind(cef_jsdialog_handler_t& handler);

  int on_before_unload_dialog(cef_browser_t* browser, const cef_string_t* message_text,
                              int is_reload, cef_jsdialog_callback_t* callback) noexcept;
};

// Nothing dragged in from outside is taken: a dropped file would open as a file: page.
class DragHandler {
 public:
  using CType = cef_drag_handler_t;
  static void bind(cef_drag_handler_t& handler);

  int on_drag_enter(cef_browser_t* browser, cef_drag_data_t* drag_data,
                    cef_drag_operations_mask_t mask) noexcept;
};

}  // namespace vt::cef_host::lockdown
