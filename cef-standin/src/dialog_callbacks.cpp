/*
 * Builds the C tables of the two dialog callbacks. Each constructor fills the table's slots with
 * static functions of Slots, and each slot finds the owning object from the C pointer and passes
 * the host's answer to its OneAnswer. The file dialog turns the host's string list into paths.
 */
#include "dialog_callbacks.h"

#include <fmt/core.h>

#include "records.h"
#include "string_list.h"

namespace vt::standin {

struct FileDialogCallback::Slots {
  static FileDialogCallback* self(cef_file_dialog_callback_t* c) {
    return object_of<FileDialogCallback>(c);
  }
  static void CEF_CALLBACK cont(cef_file_dialog_callback_t* c, cef_string_list_t file_paths) {
    FileDialogCallback* callback = self(c);
    Paths paths = read_string_list(file_paths);
    // Only a dialog built without `multiple` rejects more than one path; zero or one path passes
    // through unchanged. Rejected paths are cleared, so the answer reads as a cancel.
    if (paths.size() > 1 && !callback->multiple_) {
      report_fault(fmt::format("{} #{} continued with {} paths for a dialog of one file",
                               callback->kind(), callback->id(), paths.size()));
      paths.clear();
    }
    callback->answer_.give(*callback, std::move(paths));
  }
  static void CEF_CALLBACK cancel(cef_file_dialog_callback_t* c) {
    FileDialogCallback* callback = self(c);
    // Cancel answers with an empty list, the same value the constructor gave answer_ as its
    // default.
    callback->answer_.give(*callback, {});
  }
};

FileDialogCallback::FileDialogCallback(bool multiple, std::move_only_function<void(Paths)> done)
    : Object(kKind, &c_), multiple_(multiple), answer_(std::move(done), {}) {
  install_base(&c_.base, sizeof(c_));
  c_.cont = &Slots::cont;
  c_.cancel = &Slots::cancel;
}

struct JsDialogCallback::Slots {
  static void CEF_CALLBACK cont(cef_jsdialog_callback_t* c, int success, const cef_string_t*) {
    JsDialogCallback* callback = object_of<JsDialogCallback>(c);
    // Any nonzero `success` counts as OK, and the text argument is ignored.
    callback->answer_.give(*callback, success != 0);
  }
};

JsDialogCallback::JsDialogCallback(std::move_only_function<void(bool)> done)
    : Object(kKind, &c_), answer_(std::move(done), false) {
  install_base(&c_.base, sizeof(c_));
  c_.cont = &Slots::cont;
}

}  // namespace vt::standin
