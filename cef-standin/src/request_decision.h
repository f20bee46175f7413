// The decision path every engine's requests take, as a real browser sends them: on_before_browse
// on the UI thread for navigations, then get_resource_request_handler and
// on_before_resource_load on the IO thread, where RV_CANCEL stops it. Each decision is recorded
// (standin/control.h requests()).
#pragma once

#include <functional>
#include <string>

#include "include/capi/cef_client_capi.h"

#include "browser.h"
#include "host_ref.h"
#include "request.h"

namespace vt::standin {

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

}  // namespace vt::standin
