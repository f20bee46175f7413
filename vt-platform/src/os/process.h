// Facts about the running process that the host reads from the platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vt::os {

// The process arguments, program path first, each as valid UTF-8 (invalid sequences become
// U+FFFD). Windows: GetCommandLineW split by the C runtime's rules. Linux: /proc/self/cmdline.
std::vector<std::string> process_arguments();

// Whether standard output is a terminal (Windows: a console).
bool stdout_is_terminal() noexcept;

// The executable's module handle (Windows: GetModuleHandleW(NULL)); 0 elsewhere.
std::uintptr_t module_handle() noexcept;

}  // namespace vt::os
