// The values the credential provider passes on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "os/handle.h"

namespace vt::cef_host {

inline constexpr std::string_view RESULT_PIPE_SWITCH = "--result-pipe";
inline constexpr std::string_view CANCEL_PIPE_SWITCH = "--cancel-pipe";
inline constexpr std::string_view LOGIN_HINT_SWITCH = "--login-hint";

// The pipe handles are plain numbers of inherited handles: never checked, duplicated or closed
// here.
struct LaunchValues {
  std::optional<vt::os::NativeHandle> control_pipe;
  std::optional<std::string> login_hint;
  vt::os::NativeHandle result_pipe = vt::os::INVALID_NATIVE_HANDLE;
};

// "--result-pipe" missing, without a value, or not a number.
struct LaunchError {
  std::string message() const { return "missing --result-pipe argument"; }
};

// The argument right after the first argument equal to `name` (exact, case-sensitive), whatever
// it holds; nothing when `name` is absent or last. `args` starts with the program path.
std::optional<std::string> switch_value(std::span<const std::string> args, std::string_view name);

// An unsigned 64-bit decimal number: one optional leading "+", then only ASCII digits (leading
// zeros allowed), no overflow.
std::optional<std::uint64_t> parse_handle(std::string_view text);

// Reads the result pipe (required; on failure logs Error "missing --result-pipe argument" with
// target "vt_cef" and reads nothing else), then the control pipe and the login hint (absent when
// missing, unparsable or empty; silently). Invalid UTF-8 in the hint becomes U+FFFD.
vt::expected<LaunchValues, LaunchError> read_launch_values(std::span<const std::string> args);

// The same without the log line, for a look before the logger exists.
vt::expected<LaunchValues, LaunchError> parse_launch_values(std::span<const std::string> args);

// The process arguments as the framework may see them: the host's own three switches and their
// values are left out, so that no text of the credential provider's (a login hint of
// "--type=renderer", say) can pass for a switch of the framework's.
std::vector<std::string> framework_arguments(std::span<const std::string> args);

// Whether the framework's command-line parser takes `argument` for a switch: once white space
// is trimmed from both ends, a prefix ("--", "-", or "/" as on Windows) with more after it.
bool passes_for_framework_switch(std::string_view argument);

// The first of the host's own switches in `args` whose value passes for a framework switch.
// Where the framework reads the process command line itself (Windows), such a value would reach
// it as a switch of its own.
std::optional<std::string_view> switch_with_value_passing_for_framework_switch(
    std::span<const std::string> args);

// The same on vt::os::process_arguments().
vt::expected<LaunchValues, LaunchError> read_launch_values();

}  // namespace vt::cef_host
