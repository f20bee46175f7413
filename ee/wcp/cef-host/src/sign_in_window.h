// Opening the sign-in window once the daemon has answered.
#pragma once

#include <string>

#include "launch_values.h"

namespace vt::cef_host {

// Creates the browser client over `header_token` and the pipes, the browser view and the
// top-level window that loads `url`. UI thread.
void open_sign_in_window(std::string url, std::string header_token,
                         const LaunchValues& launch_values);

}  // namespace vt::cef_host
