// Opening the sign-in window once the daemon has answered.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vt::cef_host {

class ClientState;

// The text of the error outcome when the framework gives no browser view or no window.
inline constexpr std::string_view NO_WINDOW_TEXT = "could not create the sign-in window";

// Creates the browser client over the sign-in's record (header token set), the browser view,
// and the top-level window whose delegate shows the view and loads `url`. UI thread.
void open_sign_in_window(std::string url, std::shared_ptr<ClientState> state);

}  // namespace vt::cef_host
