// Work for the framework's UI thread, which is the process's main thread.
#pragma once

#include <chrono>
#include <memory>

#include "include/capi/cef_task_capi.h"

#include "cef_util/cef_ref.h"

namespace vt::cef_host {

class ClientState;

// Hands `task` to the UI thread, now or after `delay`; the poster keeps no reference. Whether
// the framework accepted it is not examined: it refuses only once it is shutting down.
void post_ui_task(CefRef<cef_task_t> task);
void post_ui_task(CefRef<cef_task_t> task, std::chrono::milliseconds delay);

// Closes every browser of the state it carries. Runs once: the state is handed on when the
// task runs, so the record is let go as soon as the closing is done (not when the framework
// releases the task), and a second execute finds nothing to do.
class CloseBrowsersTask {
 public:
  using CType = cef_task_t;

  explicit CloseBrowsersTask(std::shared_ptr<ClientState> state) noexcept
      : state_(std::move(state)) {}
  static void bind(cef_task_t& task);
  // UI thread.
  void execute() noexcept;

 private:
  std::shared_ptr<ClientState> state_;
};

// Has every browser of the record behind `self_ref` closed on the UI thread: at once when
// called there, otherwise through a CloseBrowsersTask posted without delay. Does nothing when
// the record is gone or the framework does not run (framework_gate.h). The caller must not
// hold the record's state lock (closing takes it). Any thread.
void run_on_ui_thread(const std::weak_ptr<ClientState>& self_ref);

}  // namespace vt::cef_host
