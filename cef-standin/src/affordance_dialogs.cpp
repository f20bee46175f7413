// The framework's dialogs: file choosers and the page's "leave this page?" question.
#include "include/capi/cef_dialog_handler_capi.h"
#include "include/capi/cef_jsdialog_handler_capi.h"

#include "affordance.h"
#include "affordance_support.h"
#include "dialog_callbacks.h"
#include "string_list.h"
#include "utf.h"

namespace vt::standin {
namespace {

cef_file_dialog_mode_t framework_mode(FileDialogMode mode) {
  switch (mode) {
    case FileDialogMode::open:
      return FILE_DIALOG_OPEN;
    case FileDialogMode::open_multiple:
      return FILE_DIALOG_OPEN_MULTIPLE;
    case FileDialogMode::save:
      return FILE_DIALOG_SAVE;
  }
  // Reached only for a value outside the three enumerators, which is then treated as a plain open.
  return FILE_DIALOG_OPEN;
}

// The text Chrome's beforeunload dialog shows: pages cannot choose their own.
constexpr std::string_view kLeaveQuestion = "Is it OK to leave/reload this page?";

}  // namespace

// `done` gets the paths once, on the UI thread: the host's chosen paths when its dialog handler
// takes the chooser, otherwise an empty list.
void open_file_chooser(const Ref<Browser>& browser, FileDialogMode mode, std::string how,
                       std::move_only_function<void(std::vector<std::string> paths)> done) {
  run_for(browser, TID_UI, [browser, mode, how = std::move(how), done = std::move(done)]() mutable {
    // Finish shares `done` between the host's callback and the default path below, so whichever
    // path calls it first is the only one that delivers.
    const Finish<std::vector<std::string>> finish(std::move(done));
    // The callback is told whether the mode allows several paths, and it posts its answer back to
    // the UI thread before finishing.
    auto callback = make<FileDialogCallback>(
        mode == FileDialogMode::open_multiple, [browser, finish](std::vector<std::string> paths) {
          run_for(browser, TID_UI,
                  [finish, paths = std::move(paths)]() mutable { finish(std::move(paths)); });
        });
    if (const HostRef<cef_dialog_handler_t> handler =
            client_handler(*browser, &cef_client_t::get_dialog_handler, "cef_dialog_handler_t");
        handler && handler->on_file_dialog != nullptr) {
      // The framework owns the filter lists; the host only reads them.
      const ScopedStringList filters;
      const ScopedStringList extensions;
      const ScopedStringList descriptions;
      const ScopedString default_path("");
      // A nonzero return means the host has taken the dialog and will answer through the callback,
      // so `finish` is left to that callback.
      if (handler->on_file_dialog(handler.get(), to_host(browser), framework_mode(mode),
                                  /*title=*/nullptr, default_path.get(), filters.get(),
                                  extensions.get(), descriptions.get(), to_host(callback)) != 0) {
        return;
      }
    }
    // Reached when there is no handler, no on_file_dialog slot, or the slot returned 0.
    callback->withdraw();
    report_escape("file dialog", how);
    // The stand-in closes the framework's dialog without a choice.
    finish({});
  });
}

void ask_before_unload(const Ref<Browser>& browser,
                       std::move_only_function<void(bool leave)> done) {
  run_for(browser, TID_UI, [browser, done = std::move(done)]() mutable {
    const Finish<bool> finish(std::move(done));
    const HostRef<cef_jsdialog_handler_t> handler =
        client_handler(*browser, &cef_client_t::get_jsdialog_handler, "cef_jsdialog_handler_t");
    // `closed` tells the host that the dialog is gone, and it runs before `finish` on the host's
    // path and on the default path alike.
    const auto closed = [browser, handler] {
      if (handler && handler->on_dialog_closed != nullptr) {
        handler->on_dialog_closed(handler.get(), to_host(browser));
      }
    };
    // The host's answer is posted to the UI thread, where on_dialog_closed is called before
    // `leave` is delivered.
    auto callback = make<JsDialogCallback>([browser, finish, closed](bool leave) {
      run_for(browser, TID_UI, [finish, closed, leave] {
        closed();
        finish(leave);
      });
    });
    if (handler && handler->on_before_unload_dialog != nullptr) {
      const ScopedString message(kLeaveQuestion);
      // is_reload is always 0 here, so the question is asked as one about leaving the page.
      if (handler->on_before_unload_dialog(handler.get(), to_host(browser), message.get(),
                                           /*is_reload=*/0, to_host(callback)) != 0) {
        return;
      }
    }
    // Reached when there is no handler, no on_before_unload_dialog slot, or the slot returned 0.
    callback->withdraw();
    report_escape("beforeunload dialog", "close");
    // The stand-in clicks "Leave", so that a close never hangs on the dialog.
    closed();
    finish(true);
  });
}

}  // namespace vt::standin
