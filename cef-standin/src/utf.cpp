/*
 * Converts between UTF-8 and UTF-16 with base/utf8.h and wraps cef_string_t: each conversion fills
 * `out` and reports validity separately, and the helpers store results through the exported string
 * functions, so the strings own malloc'ed copies.
 */
#include "utf.h"

#include "base/utf8.h"

namespace vt::standin {

bool utf8_to_utf16(std::string_view in, std::u16string& out) {
  out = vt::utf8::to_utf16(in);
  return vt::utf8::is_valid(in);
}

bool utf16_to_utf8(std::u16string_view in, std::string& out) {
  out = vt::utf8::from_utf16(in);
  return vt::utf8::is_valid_utf16(in);
}

std::u16string_view view_of(const cef_string_t* s) {
  if (s == nullptr || s->str == nullptr) {
    return {};
  }
  return {s->str, s->length};
}

std::string to_utf8(const cef_string_t* s) {
  std::string out;
  utf16_to_utf8(view_of(s), out);
  return out;
}

cef_string_userfree_t make_userfree(std::string_view utf8) {
  if (utf8.empty()) {
    // Empty text returns NULL without allocating.
    return nullptr;
  }
  cef_string_userfree_t out = cef_string_userfree_utf16_alloc();
  if (out != nullptr) {
    cef_string_utf8_to_utf16(utf8.data(), utf8.size(), out);
  }
  return out;
}

void assign(cef_string_t* out, std::string_view utf8) {
  cef_string_utf8_to_utf16(utf8.data(), utf8.size(), out);
}

ScopedString::ScopedString(std::string_view utf8) {
  assign(&value_, utf8);
}

ScopedString::~ScopedString() {
  // Frees the buffer that assign stored in value_.
  cef_string_utf16_clear(&value_);
}

}  // namespace vt::standin
