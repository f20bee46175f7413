// The scripted engine: what a page does once a URL is loaded. Every request goes through the
// client's handlers as a real browser sends it: on_before_browse on the UI thread for
// navigations, then get_resource_request_handler and on_before_resource_load on the IO thread,
// where RV_CANCEL stops it. After a browser's first navigation continued, the page script
// (standin/control.h) runs step by step on the UI thread.
#pragma once

#include <string>

#include "browser.h"
#include "cef/cef_types.h"

namespace vt::standin {

// A main-frame navigation of `browser` to `url`. UI thread.
void start_navigation(Ref<Browser> browser, std::string url);

// A sub-resource request of `browser`'s page. UI thread.
void start_request(Ref<Browser> browser, std::string url, cef_resource_type_t type);

}  // namespace vt::standin
