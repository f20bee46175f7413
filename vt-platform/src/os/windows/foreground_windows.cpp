#include <windows.h>

#include "os/foreground.h"

namespace vt::os {

// Reports the process that owns the foreground window, or nothing when there is no such window or
// its owner cannot be found.
std::optional<std::uint32_t> foreground_process_id() noexcept {
  HWND window = GetForegroundWindow();
  if (window == nullptr)
    return std::nullopt;
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  if (process_id == 0)
    return std::nullopt;
  return static_cast<std::uint32_t>(process_id);
}

}  // namespace vt::os
