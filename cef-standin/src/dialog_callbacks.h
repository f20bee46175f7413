// The callbacks of the framework's dialogs: cef_file_dialog_callback_t (the dialog handler's
// on_file_dialog) and cef_jsdialog_callback_t (the JavaScript dialog handler's
// on_before_unload_dialog). Safe on any thread; each answers once (see one_answer.h).
#pragma once

#include <string>
#include <vector>

#include "include/capi/cef_dialog_handler_capi.h"
#include "include/capi/cef_jsdialog_handler_capi.h"

#include "object.h"
#include "one_answer.h"

namespace vt::standin {

class FileDialogCallback final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_file_dialog_callback_t";
  using Paths = std::vector<std::string>;

  // `done` gets the chosen paths: none when cancelled or dropped unanswered. A dialog for one
  // file (not `multiple`) given several is a fault and counts as cancelled.
  FileDialogCallback(bool multiple, std::move_only_function<void(Paths)> done);
  cef_file_dialog_callback_t* c() { return &c_; }
  // on_file_dialog returned 0: the framework shows its own dialog.
  void withdraw() { answer_.withdraw("on_file_dialog"); }

 private:
  struct Slots;
  ~FileDialogCallback() override = default;

  cef_file_dialog_callback_t c_{};
  const bool multiple_;
  OneAnswer<Paths> answer_;
};

class JsDialogCallback final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_jsdialog_callback_t";

  // `done(true)` when the host pressed OK (for beforeunload: leave the page); false when it
  // did not, or dropped the callback unanswered.
  explicit JsDialogCallback(std::move_only_function<void(bool)> done);
  cef_jsdialog_callback_t* c() { return &c_; }
  // The handler returned 0: the framework shows its own dialog.
  void withdraw() { answer_.withdraw("on_before_unload_dialog"); }

 private:
  struct Slots;
  ~JsDialogCallback() override = default;

  cef_jsdialog_callback_t c_{};
  OneAnswer<bool> answer_;
};

}  // namespace vt::standin
