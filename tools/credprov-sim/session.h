// One run of the credential provider's side: pipes, host, frame, cancellation, watchdog.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "host_process.h"
#include "options.h"
#include "result_frame/outcome.h"

namespace vt::credprov_sim {

struct SessionReport {
  // The frame's outcome, when a whole valid frame arrived.
  std::optional<vt::platform::Outcome> outcome;
  // Why the run is a protocol or process failure (bad or missing frame, bytes after the
  // frame, host not started or not ended cleanly); empty when it is not one.
  std::optional<std::string> failure;
  // How the host ended; empty when it never started.
  std::optional<HostStatus> host;
};

// Runs the host at `host_path` to its end. SIGINT, SIGTERM and SIGCHLD must be blocked in the
// calling thread (they are read through a signalfd).
SessionReport run_session(const SimOptions& options, const std::string& host_path);

// 0 username, 1 cancelled, 2 error, 3 protocol or process failure.
int exit_code(const SessionReport& report);

// Text lines ("username: abc", then "host: exit code 0") or one JSON object, newline-ended.
std::string format_report(const SessionReport& report, bool json);

}  // namespace vt::credprov_sim
