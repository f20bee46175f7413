// The file-dialog and JavaScript-dialog handlers.
#include "cef_util/cef_handler.h"
#include "cef_util/cef_ref.h"
#include "cef_util/release_args.h"
#include "lockdown/handlers.h"
#include "lockdown/policy.h"

namespace vt::cef_host::lockdown {

// Only the file-dialog slot is filled here.
void DialogHandler::bind(cef_dialog_handler_t& handler) {
  bind_slot<&DialogHandler::on_file_dialog>(handler.on_file_dialog);
}

// Returning 1 tells the framework that this handler dealt with the dialog, so its own never opens.
// The callback is cancelled first, so the page's request ends with no file chosen.
int DialogHandler::on_file_dialog(cef_browser_t* browser, cef_file_dialog_mode_t mode,
                                  const cef_string_t* /*title*/,
                                  const cef_string_t* /*default_file_path*/,
                                  cef_string_list_t /*accept_filters*/,
                                  cef_string_list_t /*accept_extensions*/,
                                  cef_string_list_t /*accept_descriptions*/,
                                  cef_file_dialog_callback_t* callback) noexcept {
  release_args(browser);
  if (auto held = CefRef<cef_file_dialog_callback_t>::adopt(callback))
    held->cancel(held.get());
  // Only the save mode is named as such; every other mode is logged as an open dialog.
  log_refusal(mode == FILE_DIALOG_SAVE ? "save file dialog" : "open file dialog", "page");
  return 1;
}

// Only the beforeunload slot is filled, which leaves alert, confirm and prompt to the framework.
void JsDialogHandler::bind(cef_jsdialog_handler_t& handler) {
  bind_slot<&JsDialogHandler::on_before_unload_dialog>(handler.on_before_unload_dialog);
}

int JsDialogHandler::on_before_unload_dialog(cef_browser_t* browser,
                                             const cef_string_t* /*message_text*/,
                                             int /*is_reload*/,
                                             cef_jsdialog_callback_t* callback) noexcept {
  release_args(browser);
  // cont with 1 answers as if the person chose to leave. Returning 1 keeps the framework from
  // showing its own dialog, so a close or navigation never waits.
  if (auto held = CefRef<cef_jsdialog_callback_t>::adopt(callback))
    held->cont(held.get(), 1, nullptr);
  log_refusal("beforeunload dialog", "page");
  return 1;
}

}  // namespace vt::cef_host::lockdown
