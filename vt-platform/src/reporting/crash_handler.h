// Crash capture: a fatal signal (Linux) or an unhandled exception (Windows) leaves one report in
// the report folder, then the process dies as it would have.
#pragma once

#include <filesystem>
#include <string>

namespace vt::platform {

struct CrashHandlerSetup {
  // A folder of this program's own. On POSIX it is opened here (not through a link), and the
  // report is written in the folder opened, whatever its name leads to later; a folder not made
  // yet is opened by a later call.
  std::filesystem::path report_dir;
  std::string release;
  std::string process_type;  // "browser", or the framework sub-process's --type
};

// Installs the handlers; a second call replaces the setup. Everything the handler needs is
// prepared here: in the handler nothing is allocated and no lock is taken, and it runs once per
// process. False when the handlers could not be installed.
bool install_crash_handler(const CrashHandlerSetup& setup);

// Puts the system's default handling back (for tests and for a process that ends reporting).
void uninstall_crash_handler();

}  // namespace vt::platform
