/*
 * Finds the process owning the foreground window through the desktop library; a zero window or a
 * zero process id means none is known.
 */
#include <standin/desktop.h>

#include "os/foreground.h"

namespace vt::os {

std::optional<std::uint32_t> foreground_process_id() noexcept {
  const std::uint64_t window = vt_standin_foreground_window();
  if (window == 0)
    return std::nullopt;
  const std::uint32_t process_id = vt_standin_window_process_id(window);
  if (process_id == 0)
    return std::nullopt;
  return process_id;
}

}  // namespace vt::os
