// Which process owns the window that holds the foreground of the desktop.
#pragma once

#include <cstdint>
#include <optional>

namespace vt::os {

// The id of the process owning the foreground window; nothing when no window holds the
// foreground or its owner is unknown (id 0). Windows: GetForegroundWindow +
// GetWindowThreadProcessId. Linux: the desktop model the framework's windows live on.
std::optional<std::uint32_t> foreground_process_id() noexcept;

}  // namespace vt::os
