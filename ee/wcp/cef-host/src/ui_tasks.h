// Work for the framework's UI thread, which is the process's main thread.
#pragma once

#include <cef/cef_task.h>

#include <chrono>

#include "cef_util/cef_ref.h"

namespace vt::cef_host {

// Hands `task` to the UI thread, now or after `delay`; the poster keeps no reference. Whether
// the framework accepted it is not examined: it refuses only once it is shutting down.
void post_ui_task(CefRef<cef_task_t> task);
void post_ui_task(CefRef<cef_task_t> task, std::chrono::milliseconds delay);

}  // namespace vt::cef_host
