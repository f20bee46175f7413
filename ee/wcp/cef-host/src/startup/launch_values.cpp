/*
 * Parses the host's three command-line switches and judges the rest as the framework would see
 * them. switch_value and parse_handle feed parse_launch_values, which read_launch_values wraps
 * with a log line. framework_arguments strips the host's switches, and the trimming helpers copy
 * the framework's parsing to find values that would pass for its switches.
 */
#include "startup/launch_values.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/utf8.h"
#include "log/log.h"
#include "os/process.h"

namespace vt::cef_host {

std::optional<std::string> switch_value(std::span<const std::string> args, std::string_view name) {
  // Only the first occurrence counts; a repeated switch's later values are never read.
  const auto match = std::find(args.begin(), args.end(), name);
  if (match == args.end() || std::next(match) == args.end())
    return std::nullopt;
  return *std::next(match);
}

std::optional<std::uint64_t> parse_handle(std::string_view text) {
  // A lone "+" becomes empty here and is refused like "".
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // value * 10 + digit fits exactly when value <= (max - digit) / 10. With value
    // 1844674407370955161, digit 5 passes and gives max; digit 6 gives a bound of
    // 1844674407370955160 and is refused.
    if (value > (max - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

vt::expected<LaunchValues, LaunchError> read_launch_values(std::span<const std::string> args) {
  auto values = parse_launch_values(args);
  if (!values)
    VT_ERROR("vt_cef", "{}", values.error().message());
  return values;
}

vt::expected<LaunchValues, LaunchError> parse_launch_values(std::span<const std::string> args) {
  const auto result_text = switch_value(args, RESULT_PIPE_SWITCH);
  const auto result_pipe = result_text ? parse_handle(*result_text) : std::nullopt;
  // LaunchError carries no detail, so a missing, valueless or unparsable result pipe all give one
  // message.
  if (!result_pipe)
    return vt::unexpected(LaunchError{});

  LaunchValues values;
  values.result_pipe = *result_pipe;
  if (const auto cancel_text = switch_value(args, CANCEL_PIPE_SWITCH)) {
    // An unparsable cancel value leaves control_pipe empty instead of failing the launch.
    values.control_pipe = parse_handle(*cancel_text);
  }
  if (auto hint = switch_value(args, LOGIN_HINT_SWITCH); hint && !hint->empty()) {
    values.login_hint = vt::utf8::repaired(*hint);
  }
  return values;
}

std::vector<std::string> framework_arguments(std::span<const std::string> args) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // i > 0 keeps the program path whatever it is. A switch in last place is dropped alone, the
    // loop ending there; {"host", "--result-pipe", "5", "--x"} keeps {"host", "--x"}.
    if (i > 0 &&
        (arg == RESULT_PIPE_SWITCH || arg == CANCEL_PIPE_SWITCH || arg == LOGIN_HINT_SWITCH)) {
      ++i;  // and its value
      continue;
    }
    kept.push_back(args[i]);
  }
  return kept;
}

namespace {

// The white space the framework trims from each argument (Unicode's, as on Windows), in UTF-8.
constexpr std::string_view FRAMEWORK_WHITE_SPACE[] = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00a0", "\u1680",
    "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
    "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};

std::string_view trimmed(std::string_view text) {
  // Repeats until a whole pass removes nothing, since "\t" is tried before " ": in " \t--a" only
  // the space goes in the first pass.
  for (bool trimming = true; trimming;) {
    trimming = false;
    for (const std::string_view space : FRAMEWORK_WHITE_SPACE) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimming = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimming = true;
      }
    }
  }
  return text;
}

}  // namespace

bool passes_for_framework_switch(std::string_view argument) {
  const std::string_view text = trimmed(argument);
  // "--" is tried first, so "--" and "-" alone are not switches.
  for (const std::string_view prefix : {"--", "-", "/"}) {
    if (text.starts_with(prefix))
      return text.size() > prefix.size();
  }
  return false;
}

std::optional<std::string_view> switch_with_value_passing_for_framework_switch(
    std::span<const std::string> args) {
  // From 1 to skip the program path, and only while args[i + 1] exists.
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    for (const std::string_view name :
         {RESULT_PIPE_SWITCH, CANCEL_PIPE_SWITCH, LOGIN_HINT_SWITCH}) {
      if (args[i] == name && passes_for_framework_switch(args[i + 1]))
        return name;
    }
  }
  return std::nullopt;
}

vt::expected<LaunchValues, LaunchError> read_launch_values() {
  const std::vector<std::string> args = vt::os::process_arguments();
  return read_launch_values(args);
}

}  // namespace vt::cef_host
