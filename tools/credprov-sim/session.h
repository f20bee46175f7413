// One run of the credential provider's side: pipes, host, frame, cancellation, watchdog.
#pragma once

#include <string>

#include "options.h"
#include "report.h"

namespace vt::credprov_sim {

// Runs the host at `host_path` to its end. POSIX: SIGINT, SIGTERM and SIGCHLD must be blocked in
// the calling thread (they are read through a signalfd). Windows: Ctrl-C, Ctrl-Break and the
// console closing are taken by the session's console control handler.
SessionReport run_session(const SimOptions& options, const std::string& host_path);

}  // namespace vt::credprov_sim
