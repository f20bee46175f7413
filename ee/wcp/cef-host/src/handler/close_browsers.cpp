#include "handler/close_browsers.h"

#include <vector>

#include "cef_util/cef_ref.h"
#include "handler/client_state.h"

namespace vt::cef_host {

void close_browsers(ClientState& state) {
  // The list is read under the lock, the browsers are closed after it is released: a framework
  // that reports on_before_close from inside close_browser would otherwise find the lock taken.
  // Only the UI thread changes the list, and it is busy here, so the two orders close the same
  // browsers.
  std::vector<CefRef<cef_browser_t>> listed;
  {
    auto locked = state.lock();
    listed = locked.browsers();
  }
  for (const auto& browser : listed)
    force_close(*browser.get());
}

void force_close(cef_browser_t& browser) {
  const auto host = CefRef<cef_browser_host_t>::adopt(browser.get_host(&browser));
  if (host)
    host->close_browser(host.get(), 1);
}

}  // namespace vt::cef_host
