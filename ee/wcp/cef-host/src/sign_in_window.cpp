#include "sign_in_window.h"

#include <memory>

#include "include/capi/cef_app_capi.h"
#include "include/capi/views/cef_browser_view_capi.h"
#include "include/capi/views/cef_window_capi.h"

#include "handler/client.h"
#include "handler/client_state.h"
#include "handler/completion.h"
#include "log/log.h"
#include "result_frame/outcome.h"
#include "sign_in_page.h"
#include "window_delegate.h"
#include "window_focus.h"

namespace vt::cef_host {
namespace {

constexpr std::string_view LOG_TARGET = "vt_cef::app";

// Without a browser view or a window no browser will ever close, so nothing would end the
// message loop: end the sign-in here with an error the credential provider can show.
void give_up_without_window(ClientState& state) {
  VT_ERROR(LOG_TARGET, "{}", NO_WINDOW_TEXT);
  deliver_outcome(state.lock(), vt::platform::Outcome::error(std::string(NO_WINDOW_TEXT)));
  cef_quit_message_loop();
}

}  // namespace

void open_sign_in_window(std::string url, std::shared_ptr<ClientState> state) {
  CefRef<cef_client_t> client = create_client(state);

  cef_browser_settings_t browser_settings{};
  browser_settings.size = sizeof(cef_browser_settings_t);

  // Loaded into the view's browser once the window is set up and the browser exists.
  auto page = std::make_shared<SignInPage>(std::move(url));

  VT_INFO(LOG_TARGET, "creating the browser view");
  auto browser_view = CefRef<cef_browser_view_t>::adopt(
      cef_browser_view_create(client.share(), nullptr, &browser_settings, nullptr, nullptr,
                              create_browser_view_delegate(page).pass()));
  if (!browser_view)
    VT_ERROR(LOG_TARGET, "browser_view_create returned no view");

  VT_INFO(LOG_TARGET, "creating the top-level window");
  const bool have_view = static_cast<bool>(browser_view);
  auto delegate = create_window_delegate(std::move(page), std::move(browser_view));
  auto window = CefRef<cef_window_t>::adopt(cef_window_create_top_level(delegate.share()));
  VT_INFO(LOG_TARGET, "sign-in window requested");

  if (!have_view || !window) {
    // A window without a browser view was never shown and has nothing to show.
    if (window)
      window->close(window.get());
    give_up_without_window(*state);
  }
  // The framework keeps the window alive until it closes; the delegate holds what it needs.
}

}  // namespace vt::cef_host
