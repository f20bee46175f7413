// Percent-decoding as URLs and gRPC status messages use it.
#pragma once

#include <string>
#include <string_view>

namespace vt {

constexpr bool is_ascii_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The digit's value, or -1 for anything but an ASCII hex digit.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Appends `input` to `out` with each "%" and two hex digits decoded to that byte; anything else,
// a "%" without two hex digits after it too, is kept as it is.
inline void append_percent_decoded(std::string& out, std::string_view input) {
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '%' || i + 2 >= input.size() || !is_ascii_hex_digit(input[i + 1]) ||
        !is_ascii_hex_digit(input[i + 2])) {
      continue;
    }
    out.append(input.data() + run_start, i - run_start);
    out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
    i += 2;
    run_start = i + 1;
  }
  out.append(input.data() + run_start, input.size() - run_start);
}

}  // namespace vt
