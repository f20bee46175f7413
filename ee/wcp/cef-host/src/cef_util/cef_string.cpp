#include "cef_util/cef_string.h"

namespace vt::cef_host {

CefString::CefString(std::string_view utf8) noexcept {
  cef_string_utf8_to_utf16(utf8.data(), utf8.size(), &value_);
}

CefString::~CefString() {
  cef_string_utf16_clear(&value_);
}

std::string to_utf8(const cef_string_t* text) {
  if (text == nullptr || text->str == nullptr)
    return {};
  cef_string_utf8_t utf8{};
  cef_string_utf16_to_utf8(text->str, text->length, &utf8);
  std::string result(utf8.str != nullptr ? utf8.str : "", utf8.length);
  cef_string_utf8_clear(&utf8);
  return result;
}

std::string take_utf8(cef_string_userfree_t text) {
  // The framework answers NULL for empty text, and its free function does not accept NULL.
  if (text == nullptr)
    return {};
  std::string result = to_utf8(text);
  cef_string_userfree_utf16_free(text);
  return result;
}

}  // namespace vt::cef_host
