// The process entry routine of vt_cef, for both of its roles: the sign-in host (the browser
// process) and the framework's sub-processes, which the framework starts from this same
// executable with its "type" switch.
#pragma once

#include <string>
#include <string_view>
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
  // SIGTERM and SIGINT cancel the sign-in (handler/termination_signals.h). On only for the
  // process's own entry: signal actions are process-wide, and an in-process test's belong to
  // its runner.
  bool cancel_on_termination_signals = false;
  // The framework reads the process's own command line on Windows and the main arguments
  // elsewhere; tests elsewhere set it to see the Windows rule at work.
#if defined(_WIN32)
  bool framework_reads_process_command_line = true;
#else
  bool framework_reads_process_command_line = false;
#endif
};

// The error outcome of a launch where a value of the host's own switches would reach the
// framework as one of its switches (a sub-process type, a renderer command prefix, ...), e.g.
// "--login-hint value refused: the browser would take it for a switch".
std::string switch_value_refused_text(std::string_view switch_name);

// The same on given arguments (program path first) instead of the process's own.
int run_host(const std::vector<std::string>& arguments, RunOptions options = {});

}  // namespace vt::cef_host
