/*
 * Posts tasks to the UI thread, handing over the caller's reference with pass() and giving the
 * delay in whole milliseconds.
 */
#include "ui_tasks.h"

namespace vt::cef_host {

void post_ui_task(CefRef<cef_task_t> task) { cef_post_task(TID_UI, task.pass()); }

void post_ui_task(CefRef<cef_task_t> task, std::chrono::milliseconds delay) {
  cef_post_delayed_task(TID_UI, task.pass(), delay.count());
}

}  // namespace vt::cef_host
