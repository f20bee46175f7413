// The process entry routine of vt_cef, for both of its roles: the sign-in host (the browser
// process) and the framework's sub-processes, which the framework starts from this same
// executable with its "type" switch.
#pragma once

#include <string>
#include <vector>

namespace vt::cef_host {

// Runs the whole process: error reporting, logging, the hand-over of sub-processes, and in the
// browser process the launch values, the browser-state cleanup, the framework's start, its
// message loop and its shutdown. Returns the process's exit code: 0 on every orderly end of the
// browser process, the framework's own code for one of its sub-processes.
int run_host();

struct RunOptions {
  // Off only for in-process tests, which capture the log themselves: a process installs its
  // logger once.
  bool install_logger = true;
};

// The same on given arguments (program path first) instead of the process's own.
int run_host(const std::vector<std::string>& arguments, RunOptions options = {});

}  // namespace vt::cef_host
