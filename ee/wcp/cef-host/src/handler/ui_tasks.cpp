/*
 * Posts tasks to the framework's UI thread and closes a record's browsers there. run_on_ui_thread
 * closes them directly when already on the UI thread; otherwise it posts a CloseBrowsersTask that
 * holds a strong reference to the state until the task executes.
 */
#include "handler/ui_tasks.h"

#include <utility>

#include "cef_util/cef_handler.h"
#include "handler/client_state.h"
#include "handler/close_browsers.h"
#include "handler/framework_gate.h"
#include "handler/lock_rank.h"

namespace vt::cef_host {

void post_ui_task(CefRef<cef_task_t> task) {
  // pass gives the reference to the framework, so the caller keeps none.
  cef_post_task(TID_UI, task.pass());
}

void post_ui_task(CefRef<cef_task_t> task, std::chrono::milliseconds delay) {
  // The delay is passed as a millisecond count.
  cef_post_delayed_task(TID_UI, task.pass(), delay.count());
}

void CloseBrowsersTask::bind(cef_task_t& task) {
  bind_slot<&CloseBrowsersTask::execute>(task.execute);
}

void CloseBrowsersTask::execute() noexcept {
  // state_ is cleared before closing, so the record is dropped when execute ends even if the
  // framework still holds the task, and a second execute finds null.
  if (const std::shared_ptr<ClientState> state = std::exchange(state_, nullptr))
    close_browsers(*state);
}

void run_on_ui_thread(const std::weak_ptr<ClientState>& self_ref) {
  // close_browsers takes the state lock, so the caller must not already hold it.
  lock_rank::expect_not_held(LockRank::client_state);
  std::shared_ptr<ClientState> state = self_ref.lock();
  if (!state)
    return;
  // Before the framework runs or once it is shut down there is no browser to close.
  framework_gate::while_running([&] {
    if (cef_currently_on(TID_UI)) {
      close_browsers(*state);
      return;
    }
    // The state is moved into the task, so this call keeps no reference of its own.
    post_ui_task(make_handler<CloseBrowsersTask>(std::move(state)));
  });
}

}  // namespace vt::cef_host
