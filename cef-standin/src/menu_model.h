// cef_menu_model_t: the context menu the framework lends the context-menu handler. Items,
// separators, labels, visibility and enabled state; no sub-menus, accelerators or colours
// (those slots stay NULL). UI thread only; a call once the menu has gone is a fault.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "include/capi/cef_menu_model_capi.h"

#include "object.h"
#include "one_answer.h"

namespace vt::standin {

class MenuModel final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_menu_model_t";

  struct Item {
    cef_menu_item_type_t type = MENUITEMTYPE_COMMAND;
    int command_id = -1;  // -1 for a separator, as the framework answers it
    std::string label;
    bool visible = true;
    bool enabled = true;
  };

  explicit MenuModel(std::vector<Item> items);
  cef_menu_model_t* c() { return &c_; }

  std::size_t count() const;
  // Whether a person can pick `command_id`: there, visible and enabled.
  bool can_pick(int command_id) const;
  void end_loan() { loan_.end(); }
  void check_slot_call() override;

 private:
  struct Slots;
  ~MenuModel() override = default;
  // The index of `command_id`, or nullopt.
  std::optional<std::size_t> index_of(int command_id) const;
  Item* at(std::size_t index);

  cef_menu_model_t c_{};
  std::vector<Item> items_;  // UI thread
  Loan loan_;
};

}  // namespace vt::standin
