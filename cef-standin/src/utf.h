// UTF-8 <-> UTF-16 conversion and helpers for cef_string_t.
#pragma once

#include <string>
#include <string_view>

#include "include/internal/cef_string.h"

namespace vt::standin {

// Malformed input becomes U+FFFD (one per maximal ill-formed subsequence); returns false then.
bool utf8_to_utf16(std::string_view in, std::u16string& out);
bool utf16_to_utf8(std::u16string_view in, std::string& out);

// The text of a string (null or empty gives "").
std::u16string_view view_of(const cef_string_t* s);
std::string to_utf8(const cef_string_t* s);

// A freshly allocated string for the host; free with cef_string_userfree_utf16_free. Empty
// text is NULL, as the framework answers it.
cef_string_userfree_t make_userfree(std::string_view utf8);

// Replaces `out` with an owned copy of `utf8`.
void assign(cef_string_t* out, std::string_view utf8);

// An owned UTF-16 string with RAII, for passing text to the host's callbacks.
class ScopedString {
 public:
  explicit ScopedString(std::string_view utf8);
  ScopedString(const ScopedString&) = delete;
  ScopedString& operator=(const ScopedString&) = delete;
  ~ScopedString();
  const cef_string_t* get() const { return &value_; }

 private:
  cef_string_t value_{};
};

}  // namespace vt::standin
