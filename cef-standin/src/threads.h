// Posting stand-in work to the framework's threads: what engines, browsers and windows use to
// deliver callbacks on the UI or IO thread.
#pragma once

#include <chrono>

#include "include/internal/cef_types.h"

#include "task_queue.h"

namespace vt::standin {

// Queues `task` on `thread` (TID_UI or TID_IO); false when that thread does not run, in which
// case `task` has been destroyed.
bool post_closure(cef_thread_id_t thread, Closure task,
                  std::chrono::milliseconds delay = std::chrono::milliseconds(0));

bool currently_on(cef_thread_id_t thread);

}  // namespace vt::standin
