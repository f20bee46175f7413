// The chromium engine: Debian's Chromium driven over the DevTools pipe. Chromium starts at
// cef_initialize and ends at cef_shutdown (or when it exits on its own, which closes every
// browser). Each browser of the stand-in is one page target; every request Chromium sends is
// paused and goes through the host's resource-request handler first.
#pragma once

#include <optional>
#include <string>

#include "browser.h"

namespace vt::standin {

// A main-frame navigation of `browser` (the main browser waits for Chromium's window). UI thread.
void chromium_navigate(Ref<Browser> browser, std::string url);

// The browser has closed: its target is closed too. Any thread.
void chromium_browser_closed(Browser& browser);

// The user closes the browser's window (its target goes; the browser follows). Any thread.
void chromium_user_closes(const Ref<Browser>& browser);

// Window operations on the browser's Chromium window. Any thread.
void chromium_resize_window(Browser& browser, int width, int height);
void chromium_activate_window(Browser& browser);

// Whether the window showing browser `browser_id` has the focus, as its page tells
// (document.hasFocus()); false while Chromium's window is not there yet. Nullopt when the
// focus is not Chromium's to tell: headless (every page claims focus), or Chromium not running.
// Waits a bounded time for the page. Any thread.
std::optional<bool> chromium_window_focus(int browser_id);
// Chromium has a window of its own (a display), so its focus is real.
bool chromium_reads_focus();

}  // namespace vt::standin
