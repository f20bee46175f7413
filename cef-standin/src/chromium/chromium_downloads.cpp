// Downloads. DevTools can report a download but not hold it until the host has decided, so
// Chromium denies every download and the host is asked as the framework asks it: a download the
// host lets go ahead is an escape all the same (affordance.h start_download).
#include <fmt/core.h>

#include "affordance.h"
#include "chromium_affordances.h"
#include "records.h"

namespace vt::standin {

void prepare_download_events(ChromiumEngineState& state) {
  // Denies in the default browsing context and reports downloads of every context.
  state.send("Browser.setDownloadBehavior", {{"behavior", "deny"}, {"eventsEnabled", true}});
}

void prepare_downloads(ChromiumEngineState& state, const std::string& session_id) {
  // The page's own context, which Browser.setDownloadBehavior cannot name when it is the
  // off-the-record one of a browser without a cache path.
  state.send("Page.setDownloadBehavior", {{"behavior", "deny"}}, session_id);
}

void on_download_will_begin(const CdpConnection::Json& params) {
  Ref<Browser> browser;
  {
    auto& state = chromium_state();
    std::lock_guard lock(state.mutex);
    browser = state.browser_for_frame(params.value("frameId", ""));
  }
  if (!browser || browser->state() != Browser::State::open) {
    return;
  }
  if (tracing()) {
    fmt::print(stderr, "vt-standin: chromium: the page started a download\n");
  }
  start_download(browser, params.value("url", ""), "page");
}

}  // namespace vt::standin
