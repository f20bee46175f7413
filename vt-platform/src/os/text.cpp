/*
 * Forwards the os layer's text functions to the base UTF-8 library, each returning what its base
 * counterpart gives.
 */
#include "os/text.h"

#include "base/utf8.h"

namespace vt::os {

bool is_valid_utf8(std::string_view text) noexcept {
  return vt::utf8::is_valid(text);
}

std::string to_valid_utf8(std::string_view text) {
  return vt::utf8::repaired(text);
}

std::string utf16_to_utf8(std::u16string_view text) {
  return vt::utf8::from_utf16(text);
}

std::u16string utf8_to_utf16(std::string_view text) {
  return vt::utf8::to_utf16(text);
}

}  // namespace vt::os
