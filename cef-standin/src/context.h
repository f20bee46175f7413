// The framework context: one cef_initialize .. cef_shutdown cycle. Owns the UI task queue (run
// by cef_run_message_loop on the thread that called cef_initialize), the IO thread, and the
// stand-in's references to the host's application object and browser-process handler.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "include/capi/cef_app_capi.h"
#include "include/internal/cef_types.h"

#include "command_line.h"
#include "host_ref.h"
#include "io_thread.h"
#include "object.h"
#include "process_singleton.h"
#include "task_queue.h"

namespace vt::standin {

// A part of the stand-in that lives one cycle: `start` runs in cef_initialize once the threads
// run, before the application object is called; `end` in cef_shutdown before the context lets
// go of the application object. Parts start in order and end in reverse.
struct CyclePart {
  void (*start)();
  void (*end)();
};

class Context {
 public:
  static Context& get();

  // The exported lifecycle functions.
  int initialize(const cef_main_args_t* args, const cef_settings_t* settings,
                 HostRef<cef_app_t> app, std::span<const CyclePart> parts);
  void run_message_loop();
  void quit_message_loop();
  void do_message_loop_work();
  void shutdown();

  // Queues `task` on `thread`; false (and `task` destroyed) when that thread does not run.
  bool post(cef_thread_id_t thread, Closure task, std::chrono::milliseconds delay);
  bool currently_on(cef_thread_id_t thread) const;

  // What cef_get_exit_code answers after a refused cef_initialize.
  int refusal_exit_code() const;

  bool initialized() const;
  bool loop_running() const;
  Ref<CommandLine> global_command_line() const;
  // The application's browser-process handler, for the framework's own calls into it; null
  // without one. UI thread.
  HostRef<cef_browser_process_handler_t> browser_process_handler() const;

 private:
  Context() = default;
  // cef_initialize's work; any answer but 1 is a refusal.
  int start(const cef_main_args_t* args, const cef_settings_t* settings, HostRef<cef_app_t> app,
            std::span<const CyclePart> parts);
  void report_leaks(std::uint64_t context);

  mutable std::mutex mutex_;
  bool initialized_ = false;
  bool loop_running_ = false;
  std::thread::id ui_thread_;
  std::unique_ptr<IoThread> io_;
  std::thread::id io_thread_;
  Ref<CommandLine> command_line_;
  std::vector<CyclePart> parts_;  // of the running cycle
  int refusal_exit_code_ = 0;

  TaskQueue ui_queue_;

  // UI thread only.
  std::unique_ptr<ProcessSingleton> singleton_;  // none without a cache root
  HostRef<cef_app_t> app_;
  HostRef<cef_browser_process_handler_t> handler_;
};

}  // namespace vt::standin
