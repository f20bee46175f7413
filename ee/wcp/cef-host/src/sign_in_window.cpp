#include "sign_in_window.h"

#include <cef/cef_app.h>

#include "handler/result_pipe.h"
#include "log/log.h"
#include "os/handle.h"
#include "result_frame/outcome.h"

namespace vt::cef_host {
namespace {

constexpr std::string_view LOG_TARGET = "vt_cef::app";
constexpr std::string_view NO_WINDOW_TEXT = "could not create the sign-in window";

}  // namespace

void open_sign_in_window(std::string /*url*/, std::string /*header_token*/,
                         const LaunchValues& launch_values) {
  // This build has no browser window yet: the sign-in ends with an error the credential
  // provider can show, instead of leaving the process waiting for a window that never comes.
  VT_ERROR(LOG_TARGET, "{}", NO_WINDOW_TEXT);
  (void)write_result(launch_values.result_pipe,
                     vt::platform::Outcome::error(std::string(NO_WINDOW_TEXT)));
  (void)vt::os::close_handle(launch_values.result_pipe);
  cef_quit_message_loop();
}

}  // namespace vt::cef_host
