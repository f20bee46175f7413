// The input is an argument list separated by NUL bytes (any bytes, invalid UTF-8 included).
// read_launch_values must not crash, and what it returns must agree with the arguments.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "startup/launch_values.h"

namespace {

// An independent reading of the handle rule: one optional "+", then digits that fit in 64 bits.
std::optional<std::uint64_t> reference_handle(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('\0', start);
    if (end == std::string_view::npos)
      end = input.size();
    args.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }

  using vt::cef_host::parse_handle;
  using vt::cef_host::switch_value;
  for (const auto& arg : args) {
    if (parse_handle(arg) != reference_handle(arg))
      std::abort();
  }

  const auto values = vt::cef_host::read_launch_values(args);
  const auto result_text = switch_value(args, "--result-pipe");
  const auto expected_result = result_text ? reference_handle(*result_text) : std::nullopt;
  if (values.has_value() != expected_result.has_value())
    std::abort();
  if (!values)
    return 0;
  if (values->result_pipe != *expected_result)
    std::abort();

  const auto cancel_text = switch_value(args, "--cancel-pipe");
  if (values->control_pipe != (cancel_text ? reference_handle(*cancel_text) : std::nullopt)) {
    std::abort();
  }
  const auto hint = switch_value(args, "--login-hint");
  if (values->login_hint.has_value() != (hint && !hint->empty()))
    std::abort();
  if (values->login_hint && !vt::utf8::is_valid(*values->login_hint))
    std::abort();
  return 0;
}
