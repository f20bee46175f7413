// Facts about the running process that the host reads from the platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vt::os {

// The process arguments, program path first, each as valid UTF-8 (invalid sequences become
// U+FFFD). Windows: GetCommandLineW split by the C runtime's rules. Linux: /proc/self/cmdline.
std::vector<std::string> process_arguments();

// This process's id.
std::uint32_t process_id() noexcept;

// The session this process runs in: the Windows session (the logon screen of a console or a
// remote logon) or the POSIX process session.
std::uint32_t session_id() noexcept;

// Whether standard output is a terminal (Windows: a console).
bool stdout_is_terminal() noexcept;

// The executable's module handle (Windows: GetModuleHandleW(NULL)); 0 elsewhere.
std::uintptr_t module_handle() noexcept;

#if defined(_WIN32)
// This process's user as a SID string ("S-1-5-21-…"); empty when the token cannot be read.
std::string own_user_sid();

// A security descriptor in SDDL that makes this process's user the owner of what it creates and
// the only one allowed in: for pipes a development daemon (or its test stand-in) serves.
std::string own_user_only_descriptor();
#endif

}  // namespace vt::os
