// cef_string_list_t, the framework's list of strings: the exported functions (string_list.cpp)
// and what the stand-in needs to hand lists to the host and read the ones it gets back.
#pragma once

#include <string>
#include <vector>

#include "include/internal/cef_string_list.h"

namespace vt::standin {

// The strings of `list` as UTF-8 (none for NULL).
std::vector<std::string> read_string_list(cef_string_list_t list);

// A list the framework owns and lends to a callback; freed when it goes.
class ScopedStringList {
 public:
  explicit ScopedStringList(const std::vector<std::string>& values = {});
  ScopedStringList(const ScopedStringList&) = delete;
  ScopedStringList& operator=(const ScopedStringList&) = delete;
  ~ScopedStringList();
  cef_string_list_t get() const { return list_; }

 private:
  cef_string_list_t list_;
};

}  // namespace vt::standin
