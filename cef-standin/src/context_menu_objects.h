// What the framework gives the context-menu handler besides the menu (menu_model.h):
// cef_context_menu_params_t (lent for the menu's life; UI thread) and
// cef_run_context_menu_callback_t (run_context_menu's answer; any thread).
#pragma once

#include <optional>
#include <string>

#include "include/capi/cef_context_menu_handler_capi.h"

#include "object.h"
#include "one_answer.h"

namespace vt::standin {

// A menu opened on an editable field of the page at `page_url`. Only what a host reads to
// decide is served; the other slots stay NULL.
class ContextMenuParams final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_context_menu_params_t";

  explicit ContextMenuParams(std::string page_url);
  cef_context_menu_params_t* c() { return &c_; }
  void end_loan() { loan_.end(); }
  void check_slot_call() override;

 private:
  struct Slots;
  ~ContextMenuParams() override = default;

  cef_context_menu_params_t c_{};
  const std::string page_url_;
  Loan loan_;
};

class RunContextMenuCallback final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_run_context_menu_callback_t";

  // `done` gets the command the host's own menu chose, or nothing (cancelled, dropped).
  explicit RunContextMenuCallback(std::move_only_function<void(std::optional<int>)> done);
  cef_run_context_menu_callback_t* c() { return &c_; }
  void withdraw() { answer_.withdraw("run_context_menu"); }

 private:
  struct Slots;
  ~RunContextMenuCallback() override = default;

  cef_run_context_menu_callback_t c_{};
  OneAnswer<std::optional<int>> answer_;
};

}  // namespace vt::standin
