// Opening the sign-in window once the daemon has answered.
#pragma once

#include <string>

#include "launch_values.h"

namespace vt::cef_host {

// The text of the error outcome when the framework gives no browser view or no window.
inline constexpr std::string_view NO_WINDOW_TEXT = "could not create the sign-in window";

// Creates the browser client over `header_token` and the pipes (which starts the control-pipe
// watcher), the browser view, and the top-level window whose delegate shows the view and loads
// `url`. UI thread.
void open_sign_in_window(std::string url, std::string header_token,
                         const LaunchValues& launch_values);

}  // namespace vt::cef_host
