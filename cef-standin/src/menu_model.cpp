#include "menu_model.h"

#include <fmt/core.h>

#include "records.h"
#include "threads.h"
#include "utf.h"

namespace vt::standin {

struct MenuModel::Slots {
  static MenuModel* self(cef_menu_model_t* c) { return object_of<MenuModel>(c); }

  // The item with `command_id`, or at `index`; null when there is none.
  static Item* by_id(cef_menu_model_t* c, int command_id) {
    MenuModel* model = self(c);
    const auto index = model->index_of(command_id);
    // The returned pointer is valid only until the next insert or erase on items_.
    return index ? &model->items_[*index] : nullptr;
  }
  // at() answers null for an index past the end.
  static Item* by_index(cef_menu_model_t* c, size_t index) { return self(c)->at(index); }
  // Applies `edit` to `item` when there is one: 1, else 0.
  template <class F>
  static int change(Item* item, F edit) {
    if (item == nullptr) {
      return 0;
    }
    edit(*item);
    return 1;
  }

  static int CEF_CALLBACK is_sub_menu(cef_menu_model_t* c) {
    // self(c) is called only for its lookup and checks; sub-menus are not modelled, so the answer
    // is always 0.
    self(c);
    return 0;
  }
  static int CEF_CALLBACK clear(cef_menu_model_t* c) {
    // This always answers 1, even for a menu that is already empty.
    self(c)->items_.clear();
    return 1;
  }
  static size_t CEF_CALLBACK get_count(cef_menu_model_t* c) { return self(c)->items_.size(); }
  static int CEF_CALLBACK add_separator(cef_menu_model_t* c) {
    self(c)->items_.push_back(Item{MENUITEMTYPE_SEPARATOR, -1, {}});
    return 1;
  }
  static int CEF_CALLBACK add_item(cef_menu_model_t* c, int command_id, const cef_string_t* label) {
    // Duplicate command ids are accepted, and lookups by id then reach only the first of them.
    self(c)->items_.push_back(Item{MENUITEMTYPE_COMMAND, command_id, to_utf8(label)});
    return 1;
  }
  static int CEF_CALLBACK insert_separator_at(cef_menu_model_t* c, size_t index) {
    MenuModel* model = self(c);
    // An index equal to the size appends: with 3 items, index 3 is accepted and 4 is refused.
    if (index > model->items_.size()) {
      return 0;
    }
    model->items_.insert(model->items_.begin() + static_cast<std::ptrdiff_t>(index),
                         Item{MENUITEMTYPE_SEPARATOR, -1, {}});
    return 1;
  }
  static int CEF_CALLBACK insert_item_at(cef_menu_model_t* c, size_t index, int command_id,
                                         const cef_string_t* label) {
    MenuModel* model = self(c);
    if (index > model->items_.size()) {
      return 0;
    }
    model->items_.insert(model->items_.begin() + static_cast<std::ptrdiff_t>(index),
                         Item{MENUITEMTYPE_COMMAND, command_id, to_utf8(label)});
    return 1;
  }
  static int CEF_CALLBACK remove(cef_menu_model_t* c, int command_id) {
    MenuModel* model = self(c);
    // Only the first item with this id is removed.
    const auto index = model->index_of(command_id);
    if (!index) {
      return 0;
    }
    model->items_.erase(model->items_.begin() + static_cast<std::ptrdiff_t>(*index));
    return 1;
  }
  static int CEF_CALLBACK remove_at(cef_menu_model_t* c, size_t index) {
    MenuModel* model = self(c);
    // Unlike insertion, removal needs an index strictly below the size.
    if (index >= model->items_.size()) {
      return 0;
    }
    model->items_.erase(model->items_.begin() + static_cast<std::ptrdiff_t>(index));
    return 1;
  }
  static int CEF_CALLBACK get_index_of(cef_menu_model_t* c, int command_id) {
    const auto index = self(c)->index_of(command_id);
    // -1 is the C answer for an id that is not in the menu.
    return index ? static_cast<int>(*index) : -1;
  }
  static int CEF_CALLBACK get_command_id_at(cef_menu_model_t* c, size_t index) {
    const Item* item = by_index(c, index);
    // Separators answer -1, the same as an index past the end.
    return item != nullptr && item->type != MENUITEMTYPE_SEPARATOR ? item->command_id : -1;
  }
  static int CEF_CALLBACK set_command_id_at(cef_menu_model_t* c, size_t index, int command_id) {
    Item* item = by_index(c, index);
    // Separators keep their id of -1 and cannot be given another.
    if (item == nullptr || item->type == MENUITEMTYPE_SEPARATOR) {
      return 0;
    }
    item->command_id = command_id;
    return 1;
  }
  static cef_string_userfree_t CEF_CALLBACK get_label(cef_menu_model_t* c, int command_id) {
    const Item* item = by_id(c, command_id);
    // make_userfree returns a string the host must free; a missing item answers null, not an empty
    // string.
    return item != nullptr ? make_userfree(item->label) : nullptr;
  }
  static cef_string_userfree_t CEF_CALLBACK get_label_at(cef_menu_model_t* c, size_t index) {
    const Item* item = by_index(c, index);
    return item != nullptr ? make_userfree(item->label) : nullptr;
  }
  static int CEF_CALLBACK set_label(cef_menu_model_t* c, int command_id,
                                    const cef_string_t* label) {
    // The label is converted only when the item exists, because change runs the edit only then.
    return change(by_id(c, command_id), [&](Item& i) { i.label = to_utf8(label); });
  }
  static int CEF_CALLBACK set_label_at(cef_menu_model_t* c, size_t index,
                                       const cef_string_t* label) {
    return change(by_index(c, index), [&](Item& i) { i.label = to_utf8(label); });
  }
  static cef_menu_item_type_t CEF_CALLBACK get_type(cef_menu_model_t* c, int command_id) {
    const Item* item = by_id(c, command_id);
    // A missing id answers MENUITEMTYPE_NONE rather than a fault.
    return item != nullptr ? item->type : MENUITEMTYPE_NONE;
  }
  static cef_menu_item_type_t CEF_CALLBACK get_type_at(cef_menu_model_t* c, size_t index) {
    const Item* item = by_index(c, index);
    return item != nullptr ? item->type : MENUITEMTYPE_NONE;
  }
  static int CEF_CALLBACK is_visible(cef_menu_model_t* c, int command_id) {
    const Item* item = by_id(c, command_id);
    return item != nullptr && item->visible ? 1 : 0;
  }
  static int CEF_CALLBACK is_visible_at(cef_menu_model_t* c, size_t index) {
    const Item* item = by_index(c, index);
    return item != nullptr && item->visible ? 1 : 0;
  }
  static int CEF_CALLBACK set_visible(cef_menu_model_t* c, int command_id, int visible) {
    // Any nonzero int counts as true.
    return change(by_id(c, command_id), [&](Item& i) { i.visible = visible != 0; });
  }
  static int CEF_CALLBACK set_visible_at(cef_menu_model_t* c, size_t index, int visible) {
    return change(by_index(c, index), [&](Item& i) { i.visible = visible != 0; });
  }
  static int CEF_CALLBACK is_enabled(cef_menu_model_t* c, int command_id) {
    const Item* item = by_id(c, command_id);
    return item != nullptr && item->enabled ? 1 : 0;
  }
  static int CEF_CALLBACK is_enabled_at(cef_menu_model_t* c, size_t index) {
    const Item* item = by_index(c, index);
    return item != nullptr && item->enabled ? 1 : 0;
  }
  static int CEF_CALLBACK set_enabled(cef_menu_model_t* c, int command_id, int enabled) {
    return change(by_id(c, command_id), [&](Item& i) { i.enabled = enabled != 0; });
  }
  static int CEF_CALLBACK set_enabled_at(cef_menu_model_t* c, size_t index, int enabled) {
    return change(by_index(c, index), [&](Item& i) { i.enabled = enabled != 0; });
  }
};

// Slots not assigned below stay null, because c_ is value-initialised.
MenuModel::MenuModel(std::vector<Item> items) : Object(kKind, &c_), items_(std::move(items)) {
  install_base(&c_.base, sizeof(c_));
  c_.is_sub_menu = &Slots::is_sub_menu;
  c_.clear = &Slots::clear;
  c_.get_count = &Slots::get_count;
  c_.add_separator = &Slots::add_separator;
  c_.add_item = &Slots::add_item;
  c_.insert_separator_at = &Slots::insert_separator_at;
  c_.insert_item_at = &Slots::insert_item_at;
  c_.remove = &Slots::remove;
  c_.remove_at = &Slots::remove_at;
  c_.get_index_of = &Slots::get_index_of;
  c_.get_command_id_at = &Slots::get_command_id_at;
  c_.set_command_id_at = &Slots::set_command_id_at;
  c_.get_label = &Slots::get_label;
  c_.get_label_at = &Slots::get_label_at;
  c_.set_label = &Slots::set_label;
  c_.set_label_at = &Slots::set_label_at;
  c_.get_type = &Slots::get_type;
  c_.get_type_at = &Slots::get_type_at;
  c_.is_visible = &Slots::is_visible;
  c_.is_visible_at = &Slots::is_visible_at;
  c_.set_visible = &Slots::set_visible;
  c_.set_visible_at = &Slots::set_visible_at;
  c_.is_enabled = &Slots::is_enabled;
  c_.is_enabled_at = &Slots::is_enabled_at;
  c_.set_enabled = &Slots::set_enabled;
  c_.set_enabled_at = &Slots::set_enabled_at;
}

// Runs for every slot through object_of, before the slot reads or writes items_: the loan check
// comes first, and a call off the UI thread is then reported through report_fault rather than
// fatal_fault.
void MenuModel::check_slot_call() {
  loan_.check(*this);
  if (!currently_on(TID_UI)) {
    report_fault(fmt::format("call on {} #{} off the UI thread", kind(), id()));
  }
}

std::size_t MenuModel::count() const {
  return items_.size();
}

bool MenuModel::can_pick(int command_id) const {
  const auto index = index_of(command_id);
  // All three must hold: the item is present, visible and enabled. When ids repeat, only the first
  // item decides.
  return index && items_[*index].visible && items_[*index].enabled;
}

std::optional<std::size_t> MenuModel::index_of(int command_id) const {
  // A linear scan from the front, so the first match wins.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].command_id == command_id) {
      return i;
    }
  }
  return std::nullopt;
}

MenuModel::Item* MenuModel::at(std::size_t index) {
  // Out-of-range indexes give null, which the slots turn into 0, -1, MENUITEMTYPE_NONE or a null
  // string.
  return index < items_.size() ? &items_[index] : nullptr;
}

}  // namespace vt::standin
