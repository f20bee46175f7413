/*
 * Checks the launch pipe handles, then keeps them from child processes. check_launch_handles vets
 * the result pipe for writing first; a given control pipe is refused when it is the same number or
 * the same object as the result pipe, and only then vetted for reading. claim_launch_handles must
 * follow and returns a refused verdict unchanged.
 */
#include "startup/launch_handles.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>

#include "os/error_text.h"
#include "os/handle.h"

namespace vt::cef_host {
namespace {

using vt::os::HandleUse;

// Standard streams are refused before any inspection; nullopt means a usable pipe or socket.
std::optional<std::string_view> fault_of(vt::os::NativeHandle handle, HandleUse use) {
  if (vt::os::is_standard_stream(handle))
    return "a standard stream";
  switch (vt::os::inspect_handle(handle, use)) {
    case vt::os::HandleKind::not_open:
      return "not an open handle";
    case vt::os::HandleKind::other:
      return "not a pipe";
    case vt::os::HandleKind::wrong_access:
      // The text follows the use asked for: writing for the result pipe, reading for the control
      // pipe.
      return use == HandleUse::write ? "not open for writing" : "not open for reading";
    case vt::os::HandleKind::not_connected:
      return "an unconnected socket";
    case vt::os::HandleKind::pipe_or_socket:
      break;
  }
  return std::nullopt;
}

vt::unexpected<HandleRefusal> refusal(std::string_view name, vt::os::NativeHandle handle,
                                      std::string_view fault, bool result_pipe_usable = false) {
  return vt::unexpected(HandleRefusal{fmt::format("unusable {} handle {}: {}", name, handle, fault),
                                      result_pipe_usable});
}

}  // namespace

HandleVerdict check_launch_handles(const LaunchValues& values) {
  if (const auto fault = fault_of(values.result_pipe, HandleUse::write))
    return refusal(RESULT_PIPE_SWITCH, values.result_pipe, *fault);
  if (!values.control_pipe)
    return {};
  const vt::os::NativeHandle control = *values.control_pipe;
  // Only these two refusals mark the result pipe usable, since it has already passed its own
  // check; a control pipe failing fault_of keeps the default false.
  if (vt::os::same_handle(control, values.result_pipe))
    return refusal(CANCEL_PIPE_SWITCH, control, "the same as --result-pipe", true);
  if (vt::os::same_object(control, values.result_pipe))
    return refusal(CANCEL_PIPE_SWITCH, control, "the same pipe as --result-pipe", true);
  if (const auto fault = fault_of(control, HandleUse::read))
    return refusal(CANCEL_PIPE_SWITCH, control, *fault);
  return {};
}

HandleVerdict check_launch_handles(std::span<const std::string> args) {
  const auto values = parse_launch_values(args);
  if (!values)
    return {};
  return check_launch_handles(*values);
}

HandleVerdict claim_launch_handles(const LaunchValues& values, const HandleVerdict& verdict) {
  if (!verdict)
    return verdict;
  // The result pipe is wrapped in an optional so both go through one loop. The first failure
  // returns at once, so a failing control pipe leaves the result pipe already non-inheritable.
  for (const auto handle : {std::optional(values.result_pipe), values.control_pipe}) {
    if (!handle)
      continue;
    if (const std::error_code error = vt::os::make_non_inheritable(*handle)) {
      return vt::unexpected(HandleRefusal{fmt::format(
          "cannot keep handle {} from child processes: {}", *handle, vt::os::error_text(error))});
    }
  }
  return {};
}

}  // namespace vt::cef_host
