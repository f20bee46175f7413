// The listening socket systemd's socket unit hands the daemon (LISTEN_PID, LISTEN_FDS, fd 3).
#pragma once

#include <optional>
#include <string>

#include "base/expected.h"

namespace vt::sysd_dev {

// The inherited listening socket when this process is the one it was passed to; none when the
// daemon was started without one. The variables are removed so that children do not see them.
// A passed descriptor that is not one listening Unix stream socket is an error.
vt::expected<std::optional<int>, std::string> take_activation_socket();

}  // namespace vt::sysd_dev
