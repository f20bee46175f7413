// The NULL-terminated char* list posix_spawn and exec take, over strings the caller keeps alive.
#pragma once

#include <string>
#include <vector>

namespace vt::cef_host::testing {

inline std::vector<char*> exec_list(std::vector<std::string>& strings) {
  std::vector<char*> list;
  list.reserve(strings.size() + 1);
  for (auto& text : strings)
    list.push_back(text.data());
  list.push_back(nullptr);
  return list;
}

}  // namespace vt::cef_host::testing
