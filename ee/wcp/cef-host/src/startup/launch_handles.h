// The pipe handles of the launch values, checked before anything else of the host runs.
#pragma once

#include <string>

#include "base/expected.h"
#include "startup/launch_values.h"

namespace vt::cef_host {

// Both handles must be open pipes (or sockets), neither a standard stream, and not the same
// handle: a frame must never land in a log socket or a terminal, and no handle may be closed
// twice. Those that pass are kept out of every process the host starts (the browser's
// included). Otherwise the reason, e.g. "unusable --result-pipe handle 5: not an open handle".
vt::expected<void, std::string> claim_launch_handles(const LaunchValues& values);

}  // namespace vt::cef_host
