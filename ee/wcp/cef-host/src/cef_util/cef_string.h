// Text at the C API boundary: UTF-8 inside the host, UTF-16 `cef_string_t` across the API.
#pragma once

#include <string>
#include <string_view>

#include "include/internal/cef_string.h"

namespace vt::cef_host {

// A UTF-16 copy of some UTF-8 text, valid for one call into the framework and cleared through
// the framework's own function when it goes out of scope.
class CefString {
 public:
  explicit CefString(std::string_view utf8) noexcept;
  ~CefString();
  CefString(const CefString&) = delete;
  CefString& operator=(const CefString&) = delete;

  const cef_string_t* get() const noexcept { return &value_; }

 private:
  cef_string_t value_{};
};

// The UTF-8 text of a framework string; NULL gives empty text.
std::string to_utf8(const cef_string_t* text);

// Converts a string the framework returned and frees it; NULL (the framework's empty text)
// gives empty text.
std::string take_utf8(cef_string_userfree_t text);

}  // namespace vt::cef_host
