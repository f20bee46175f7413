#include "string_list.h"

#include <string>
#include <vector>

#include "api_rules.h"
#include "standin/export.h"
#include "utf.h"

struct _cef_string_list_t {
  std::vector<std::u16string> values;
};

namespace vt::standin {

std::vector<std::string> read_string_list(cef_string_list_t list) {
  std::vector<std::string> out;
  if (list == nullptr) {
    return out;
  }
  for (const std::u16string& value : list->values) {
    std::string utf8;
    // The validity result is ignored: malformed text arrives with U+FFFD in place.
    utf16_to_utf8(value, utf8);
    out.push_back(std::move(utf8));
  }
  return out;
}

ScopedStringList::ScopedStringList(const std::vector<std::string>& values)
    : list_(new _cef_string_list_t) {
  for (const std::string& value : values) {
    std::u16string utf16;
    utf8_to_utf16(value, utf16);
    list_->values.push_back(std::move(utf16));
  }
}

ScopedStringList::~ScopedStringList() {
  delete list_;
}

}  // namespace vt::standin

extern "C" {

VT_STANDIN_API cef_string_list_t cef_string_list_alloc(void) {
  if (!vt::standin::may_call("cef_string_list_alloc",
                             vt::standin::Allowed::before_initialize_too)) {
    return nullptr;
  }
  return new _cef_string_list_t;
}

VT_STANDIN_API size_t cef_string_list_size(cef_string_list_t list) {
  if (!vt::standin::may_call("cef_string_list_size", vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  return list != nullptr ? list->values.size() : 0;
}

VT_STANDIN_API int cef_string_list_value(cef_string_list_t list, size_t index,
                                         cef_string_t* value) {
  if (!vt::standin::may_call("cef_string_list_value",
                             vt::standin::Allowed::before_initialize_too)) {
    return 0;
  }
  if (list == nullptr || value == nullptr || index >= list->values.size()) {
    return 0;
  }
  const std::u16string& text = list->values[index];
  // Copies the stored text into `value`, which then owns its own buffer; a null list or value, or
  // an out-of-range index, returns 0 before `value` is touched.
  return cef_string_utf16_set(text.data(), text.size(), value, 1);
}

VT_STANDIN_API void cef_string_list_append(cef_string_list_t list, const cef_string_t* value) {
  if (!vt::standin::may_call("cef_string_list_append",
                             vt::standin::Allowed::before_initialize_too)) {
    return;
  }
  if (list != nullptr) {
    // A null `value` appends an empty string, since view_of gives an empty view.
    list->values.emplace_back(vt::standin::view_of(value));
  }
}

VT_STANDIN_API void cef_string_list_clear(cef_string_list_t list) {
  if (!vt::standin::may_call("cef_string_list_clear",
                             vt::standin::Allowed::before_initialize_too)) {
    return;
  }
  if (list != nullptr) {
    list->values.clear();
  }
}

VT_STANDIN_API void cef_string_list_free(cef_string_list_t list) {
  if (!vt::standin::may_call("cef_string_list_free", vt::standin::Allowed::before_initialize_too)) {
    return;
  }
  // delete on a null list does nothing.
  delete list;
}

VT_STANDIN_API cef_string_list_t cef_string_list_copy(cef_string_list_t list) {
  if (!vt::standin::may_call("cef_string_list_copy", vt::standin::Allowed::before_initialize_too)) {
    return nullptr;
  }
  // Copies the whole vector, so the new list shares no storage with `list` and needs its own
  // cef_string_list_free.
  return list != nullptr ? new _cef_string_list_t(*list) : nullptr;
}

}  // extern "C"
