// The scripted engine: what a page does once a URL is loaded. Every request goes through the
// client's handlers as a real browser sends it: on_before_browse on the UI thread for
// navigations, then get_resource_request_handler and on_before_resource_load on the IO thread,
// where RV_CANCEL stops it. After a browser's first navigation continued, the page script
// (standin/control.h) runs step by step on the UI thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "include/internal/cef_types.h"

#include "browser.h"
#include "request.h"

namespace vt::standin {

enum class EngineKind { scripted, chromium };

// The engine of the running cycle (VT_STANDIN_ENGINE, read at each cef_initialize).
EngineKind current_engine();

// A main-frame navigation of `browser` to `url`. UI thread.
void start_navigation(Ref<Browser> browser, std::string url);

// A sub-resource request of `browser`'s page. UI thread.
void start_request(Ref<Browser> browser, std::string url, cef_resource_type_t type);

// The first navigation of `browser` continued: the page script starts (once; not in popups).
// Any thread.
void start_page_script(const Ref<Browser>& browser);

// --- The decision path every engine's requests take ---

// on_before_browse for a navigation `request` of `browser`; true when the host blocks it (the
// request is then recorded as "blocked"). UI thread.
bool before_browse(const Ref<Browser>& browser, const Ref<Request>& request, bool user_gesture,
                   bool is_redirect);

// Hands `request` to the client's resource-request handler on the IO thread; `then` runs once
// the host decided (true: continue with the headers as the handler left them), on the IO thread
// or on the thread that answered the callback. Any thread.
void decide_request(Ref<Browser> browser, Ref<Request> request, bool is_navigation,
                    std::move_only_function<void(bool proceed)> then);

// The page of `opener` asks for a popup: on_before_popup decides; an allowed popup is a new
// browser (same client unless the host replaced it) that has heard on_after_created. Null when
// blocked. UI thread.
Ref<Browser> create_popup(const Ref<Browser>& opener, const std::string& url);

// Requests of `browser`'s page still in flight when it closed (the late-request step): after its
// on_before_close, each goes to `client`'s handlers on the IO thread with NULL for the browser
// and the frame, as the framework documents. The calling UI thread waits for them, so they
// all come before the message loop can end. UI thread.
void deliver_late_requests(Browser& browser, const HostRef<cef_client_t>& client);

// The browser has closed (on_before_close ran, or the cycle let go of it): the engine drops
// what belongs to it. Any thread.
void engine_browser_closed(Browser& browser);

// The window holding `browser` was sized / asked to come to the front. UI thread.
void engine_window_resized(Browser& browser, int width, int height);
void engine_window_activated(Browser& browser);

// The engine has real windows whose focus it reads back (the desktop model then only counts
// activation requests for them).
bool engine_reads_focus();
// Whether the window showing browser `browser_id` has the focus, as the engine reads it;
// nullopt when the engine does not read focus. Any thread.
std::optional<bool> engine_window_focus(int browser_id);

}  // namespace vt::standin
