// Test helpers: frames written as hexadecimal text.
#pragma once

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "result_frame/outcome.h"
#include "result_frame/result_pipe_error.h"

namespace vt::platform::testing {

// "0A 03" then the bytes of `tail`.
inline std::vector<std::byte> bytes(std::string_view hex, std::string_view tail = {}) {
  // Each whitespace-separated token of `hex` is parsed as a base-16 byte, then each char of `tail`
  // is appended as a raw byte: "0A 03" with tail "abc" gives five bytes.
  std::vector<std::byte> out;
  std::istringstream in{std::string(hex)};
  std::string pair;
  while (in >> pair)
    out.push_back(static_cast<std::byte>(std::stoul(pair, nullptr, 16)));
  for (const char c : tail)
    out.push_back(static_cast<std::byte>(c));
  return out;
}

// `a` is taken by value and extended in place.
inline std::vector<std::byte> concat(std::vector<std::byte> a, const std::vector<std::byte>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace vt::platform::testing

namespace vt::platform {

// These overloads let googletest print outcomes and errors readably in failure messages.
inline void PrintTo(const Outcome& outcome, std::ostream* out) {
  *out << to_string(outcome);
}
inline void PrintTo(const ResultPipeError& error, std::ostream* out) {
  *out << error.display_text();
}

}  // namespace vt::platform
