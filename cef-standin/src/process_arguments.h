// The command line the stand-in reads for a process: cef_main_args_t's argv when given, else a
// test override, else the process's own (/proc/self/cmdline).
#pragma once

#include <string>
#include <vector>

#include "include/internal/cef_types.h"

namespace vt::standin {

std::vector<std::string> process_arguments(const cef_main_args_t* args);

// The process's current directory as UTF-8 ("" when it cannot be read).
std::string current_directory();

}  // namespace vt::standin
