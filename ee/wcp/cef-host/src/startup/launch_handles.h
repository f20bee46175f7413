// The pipe handles of the launch values, checked before anything else of the host runs.
#pragma once

#include <span>
#include <string>

#include "base/expected.h"
#include "startup/launch_values.h"

namespace vt::cef_host {

// Why the launch handles cannot be used, e.g. "unusable --result-pipe handle 5: not an open
// handle".
struct HandleRefusal {
  std::string text;
  // The refused control pipe is the result pipe itself, which can carry a frame: the credential
  // provider waits on it, so the refusal goes out there as the error outcome.
  bool result_pipe_usable = false;
};

using HandleVerdict = vt::expected<void, HandleRefusal>;

// Both handles must be able to carry what the host does with them: the result pipe an open pipe
// end (or connected socket) it may write, the control pipe one it may read, neither a standard
// stream, and not one object under one number or two (a frame must never land in a log socket
// or a terminal, nor its first byte be read back as a cancel, and no handle may be closed
// twice).
HandleVerdict check_launch_handles(const LaunchValues& values);

// The same on the handles `args` names (as parse_launch_values reads them), before the host
// opens a descriptor of its own: from then on a number the credential provider never handed
// over may name one of the host's (its log socket, say). Passes when there is no result pipe
// number; read_launch_values says so.
HandleVerdict check_launch_handles(std::span<const std::string> args);

// After `verdict` (of check_launch_handles on these values) passed: keeps the handles out of
// every process the host starts (the browser's included). Otherwise the verdict's refusal.
HandleVerdict claim_launch_handles(const LaunchValues& values, const HandleVerdict& verdict);

}  // namespace vt::cef_host
