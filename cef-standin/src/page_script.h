// The page script (standin/control.h ScriptStep, or VT_STANDIN_SCRIPT): what the page of a
// browser does after its first navigation continued, step by step on the UI thread, whichever
// engine shows it.
#pragma once

#include "browser.h"

namespace vt::standin {

// The first navigation of `browser` continued: the page script starts (once; not in popups).
// Any thread.
void start_page_script(const Ref<Browser>& browser);

}  // namespace vt::standin
