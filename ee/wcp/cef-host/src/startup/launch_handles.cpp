#include "startup/launch_handles.h"

#include <fmt/format.h>

#include <optional>
#include <string_view>

#include "os/error_text.h"
#include "os/handle.h"

namespace vt::cef_host {
namespace {

std::optional<std::string_view> fault_of(vt::os::NativeHandle handle) {
  if (vt::os::is_standard_stream(handle))
    return "a standard stream";
  switch (vt::os::inspect_handle(handle)) {
    case vt::os::HandleKind::not_open:
      return "not an open handle";
    case vt::os::HandleKind::other:
      return "not a pipe";
    case vt::os::HandleKind::pipe_or_socket:
      break;
  }
  return std::nullopt;
}

std::string refusal(std::string_view name, vt::os::NativeHandle handle, std::string_view fault) {
  return fmt::format("unusable {} handle {}: {}", name, handle, fault);
}

}  // namespace

vt::expected<void, std::string> claim_launch_handles(const LaunchValues& values) {
  if (const auto fault = fault_of(values.result_pipe))
    return vt::unexpected(refusal(RESULT_PIPE_SWITCH, values.result_pipe, *fault));
  if (values.control_pipe) {
    if (vt::os::same_handle(*values.control_pipe, values.result_pipe)) {
      return vt::unexpected(
          refusal(CANCEL_PIPE_SWITCH, *values.control_pipe, "the same as --result-pipe"));
    }
    if (const auto fault = fault_of(*values.control_pipe))
      return vt::unexpected(refusal(CANCEL_PIPE_SWITCH, *values.control_pipe, *fault));
  }
  for (const auto handle : {std::optional(values.result_pipe), values.control_pipe}) {
    if (!handle)
      continue;
    if (const std::error_code error = vt::os::make_non_inheritable(*handle)) {
      return vt::unexpected(fmt::format("cannot keep handle {} from child processes: {}", *handle,
                                        vt::os::error_text(error)));
    }
  }
  return {};
}

}  // namespace vt::cef_host
