/*
 * Keeps ClientState's browser list in step with the browsers the framework creates and closes.
 * Each callback receives C struct pointers; those it keeps are adopted into CefRef, and the rest
 * go to release_args. A browser appears in the list at on_after_created and leaves it at
 * on_before_close. The list becoming empty writes `cancelled` once, ends daemon calls and quits
 * the message loop. Losing the non-popup browser while popups remain delivers `cancelled`, which
 * closes them. Popup targets pass the same navigation check as frames.
 */
#include "handler/life_span_handler.h"

#include <string_view>

#include "include/capi/cef_app_capi.h"

#include "cef_util/cef_handler.h"
#include "cef_util/cef_ref.h"
#include "cef_util/cef_string.h"
#include "cef_util/release_args.h"
#include "handler/client_state.h"
#include "handler/close_browsers.h"
#include "handler/completion.h"
#include "handler/resource_request_handler.h"
#include "lockdown/policy.h"
#include "log/log.h"
#include "result_frame/outcome.h"

namespace vt::cef_host {
namespace {

constexpr std::string_view LOG_TARGET = "vt_cef::handler";

}  // namespace

// Points each slot of the C struct at the matching member, so the framework's calls land on this
// class.
void LifeSpanHandler::bind(cef_life_span_handler_t& handler) {
  bind_slot<&LifeSpanHandler::on_before_popup>(handler.on_before_popup);
  bind_slot<&LifeSpanHandler::on_before_popup_aborted>(handler.on_before_popup_aborted);
  bind_slot<&LifeSpanHandler::on_before_dev_tools_popup>(handler.on_before_dev_tools_popup);
  bind_slot<&LifeSpanHandler::on_after_created>(handler.on_after_created);
  bind_slot<&LifeSpanHandler::do_close>(handler.do_close);
  bind_slot<&LifeSpanHandler::on_before_close>(handler.on_before_close);
}

int LifeSpanHandler::on_before_popup(
    cef_browser_t* browser, cef_frame_t* frame, int /*popup_id*/, const cef_string_t* target_url,
    const cef_string_t* /*target_frame_name*/, cef_window_open_disposition_t /*target_disposition*/,
    int /*user_gesture*/, const cef_popup_features_t* /*popup_features*/,
    cef_window_info_t* /*window_info*/, cef_client_t** /*client*/,
    cef_browser_settings_t* /*settings*/, cef_dictionary_value_t** /*extra_info*/,
    int* /*no_javascript_access*/) noexcept {
  release_args(browser, frame);
  // Returning 1 stops the popup from being created; 0 lets it open with the untouched
  // out-parameters.
  return is_navigation_refused(to_utf8(target_url), "popup") ? 1 : 0;
}

void LifeSpanHandler::on_before_popup_aborted(cef_browser_t* browser, int /*popup_id*/) noexcept {
  release_args(browser);
}

void LifeSpanHandler::on_before_dev_tools_popup(cef_browser_t* browser,
                                                cef_window_info_t* /*window_info*/,
                                                cef_client_t** /*client*/,
                                                cef_browser_settings_t* /*settings*/,
                                                cef_dictionary_value_t** /*extra_info*/,
                                                int* /*use_default_window*/) noexcept {
  release_args(browser);
  // Cannot be refused here: the DevTools commands and preference should have stopped it.
  VT_WARN(lockdown::LOG_TARGET, "devtools are opening despite the lockdown");
}

void LifeSpanHandler::on_after_created(cef_browser_t* browser) noexcept {
  // The framework's reference is adopted, and the list keeps its own copy of it.
  auto created = CefRef<cef_browser_t>::adopt(browser);
  if (!created)
    return;
  bool sign_in_over = false;
  {
    auto locked = state_->lock();
    locked.browsers().push_back(created);
    // A result pipe without a handle is how this code tells that an outcome was already written.
    sign_in_over = !locked.result_pipe().holds_handle();
  }
  // The close is requested after the lock's scope has ended, so the state lock is not held across
  // it.
  if (sign_in_over) {
    VT_INFO(LOG_TARGET, "browser created after the sign-in ended; closing it");
    force_close(*created.get());
  }
}

int LifeSpanHandler::do_close(cef_browser_t* browser) noexcept {
  // Returning 0 leaves the close to the framework's default handling.
  release_args(browser);
  return 0;
}

void LifeSpanHandler::on_before_close(cef_browser_t* browser) noexcept {
  auto closing = CefRef<cef_browser_t>::adopt(browser);
  // A null browser, or one reporting it is a popup, is not treated as the sign-in window.
  const bool sign_in_window = closing && closing->is_popup(closing.get()) == 0;
  // Declared before the lock so the entry's reference goes after the lock is released.
  CefRef<cef_browser_t> removed;
  auto locked = state_->lock();
  auto& browsers = locked.browsers();
  if (closing) {
    for (auto entry = browsers.begin(); entry != browsers.end(); ++entry) {
      // Identity is compared by the framework's is_same; share() hands it a reference of its own.
      if ((*entry)->is_same(entry->get(), closing.share()) != 0) {
        removed = std::move(*entry);
        browsers.erase(entry);
        break;
      }
    }
  }
  // Also reached when the closing browser was null or was not found in the list, as long as the
  // list is empty.
  if (browsers.empty()) {
    VT_INFO(LOG_TARGET, "last browser closed; shutting the sign-in window down");
    write_result_once(locked.result_pipe(), vt::platform::Outcome::cancelled(),
                      locked.timeline().told(WINDOW_CLOSED_STORY));
    locked.end_daemon_calls();
    // Ends the framework's message loop on this UI thread.
    cef_quit_message_loop();
    return;
  }
  if (sign_in_window) {
    // The user closed the sign-in window: the sign-in is over, and the popups it opened go too.
    VT_INFO(LOG_TARGET, "sign-in window closed; closing the popups left open");
    // The lock is moved into deliver_outcome, so the outcome and the close request for the
    // remaining popups happen under the same lock hold.
    deliver_outcome(std::move(locked), vt::platform::Outcome::cancelled(), WINDOW_CLOSED_STORY);
  }
}

}  // namespace vt::cef_host
