// Exported process-lifecycle, task and command-line functions.
#include <fmt/core.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "include/capi/cef_app_capi.h"
#include "include/capi/cef_command_line_capi.h"
#include "include/capi/cef_task_capi.h"
#include "include/cef_api_hash.h"
#include "include/cef_version.h"

#include "api_rules.h"
#include "command_line.h"
#include "context.h"
#include "cycle_parts.h"
#include "host_ref.h"
#include "process_arguments.h"
#include "records.h"
#include "standin/export.h"

namespace vt::standin {
namespace {

// The first nonzero API version the host passed to cef_api_hash, and 0 until then.
std::atomic<int> g_api_version{0};

void trace_call(std::string_view function) {
  note_call(function);
}

// Shared body of cef_post_task and cef_post_delayed_task; it answers 1 only when Context::post
// accepts the task.
int post_task(std::string_view function, cef_thread_id_t thread_id, cef_task_t* task,
              std::int64_t delay_ms) {
  // Taken first: a task that cannot be posted is released here, as the framework does.
  auto ref = HostRef<cef_task_t>::adopt(task, "cef_task_t");
  if (!may_call(function, Allowed::while_running)) {
    return 0;
  }
  if (!ref) {
    report_fault("cef_post_task called without a task");
    return 0;
  }
  // The host's size word must equal this build's cef_task_t size before execute is called through
  // that layout.
  if (ref->base.size != sizeof(cef_task_t) || ref->execute == nullptr) {
    report_fault(fmt::format("cef_task_t size word is {}, expected {}, or execute is missing",
                             ref->base.size, sizeof(cef_task_t)));
    return 0;
  }
  // The closure owns the task reference and passes the task to its own execute; the reference is
  // released when the closure is destroyed.
  return Context::get().post(
             thread_id, [t = std::move(ref)] { t->execute(t.get()); },
             std::chrono::milliseconds(delay_ms))
             ? 1
             : 0;
}

}  // namespace
}  // namespace vt::standin

using vt::standin::Context;

extern "C" {

VT_STANDIN_API const char* cef_api_hash(int version, int entry) {
  using namespace vt::standin;
  // The call is noted before the rule check, so a refused call is recorded as well.
  trace_call("cef_api_hash");
  if (!may_call("cef_api_hash", Allowed::before_initialize_too)) {
    return "";
  }
  vt::standin::note_api_hash_version(version);
  int expected = 0;
  // The exchange succeeds only while the stored value is still 0, so later calls with another
  // version leave the first one in place.
  vt::standin::g_api_version.compare_exchange_strong(expected, version);
  if (version != CEF_API_VERSION) {
    // Only the structure layouts of this one API version are served.
    vt::standin::report_fault(fmt::format(
        "cef_api_hash asked for API version {}; the stand-in serves {}", version, CEF_API_VERSION));
  }
  // Entries 0 and 1 give the same hash; an unknown entry gets an empty string, never null.
  switch (entry) {
    case 0:  // the platform hash
    case 1:  // the universal hash, the same since API versioning
      return CEF_API_HASH_PLATFORM;
    case 2:
      return CEF_COMMIT_HASH;
    case 3:
      return CEF_SANDBOX_COMPAT_HASH;
    default:
      return "";
  }
}

VT_STANDIN_API int cef_api_version(void) {
  using namespace vt::standin;
  if (!may_call("cef_api_version", Allowed::before_initialize_too)) {
    return 0;
  }
  // This answers 0 until cef_api_hash has stored a version.
  return g_api_version.load();
}

VT_STANDIN_API cef_command_line_t* cef_command_line_create(void) {
  using namespace vt::standin;
  trace_call("cef_command_line_create");
  if (!may_call("cef_command_line_create", Allowed::before_initialize_too)) {
    return nullptr;
  }
  // The Ref from make drops its own reference at the end of the statement, leaving the host as the
  // only holder.
  return to_host(make<CommandLine>());
}

VT_STANDIN_API cef_command_line_t* cef_command_line_get_global(void) {
  using namespace vt::standin;
  if (!may_call("cef_command_line_get_global", Allowed::before_initialize_too)) {
    return nullptr;
  }
  // Each call hands the host another reference to the same global command line.
  return to_host(Context::get().global_command_line());
}

VT_STANDIN_API int cef_execute_process(const cef_main_args_t* args, cef_app_t* application,
                                       void* /*windows_sandbox_info*/) {
  using namespace vt::standin;
  trace_call("cef_execute_process");
  // The app is adopted before the rule check, so the host's reference is also released on the
  // refused path.
  auto app = HostRef<cef_app_t>::adopt(application, "cef_app_t");
  if (!may_call("cef_execute_process", Allowed::before_initialize_too)) {
    return -1;
  }
  const auto command_line = CommandLineData::from_argv(process_arguments(args));
  const auto type = command_line.switch_value("type");
  // A sub-process has nothing to render here: its work is done at once, with the exit code a
  // test chose.
  const int result = type ? sub_process_exit_code() : -1;
  // Records whether an app was passed, the type (empty when there was none) and the result.
  note_execute_process(ExecuteProcessCall{bool(app), type.value_or(""), result});
  return result;
}

VT_STANDIN_API int cef_initialize(const cef_main_args_t* args, const cef_settings_t* settings,
                                  cef_app_t* application, void* /*windows_sandbox_info*/) {
  using namespace vt::standin;
  trace_call("cef_initialize");
  // The app is adopted first, so its reference is released on both refusal paths below.
  auto app = HostRef<cef_app_t>::adopt(application, "cef_app_t");
  if (phase() == Phase::refused || phase() == Phase::shut_down) {
    // A process initialises the framework once (in-process tests start over with
    // reset_records()).
    report_fault(phase() == Phase::refused ? "cef_initialize called after a refused one"
                                           : "cef_initialize called after cef_shutdown");
    return 0;
  }
  // The app reference moves into Context::initialize, whose result is returned unchanged.
  return Context::get().initialize(args, settings, std::move(app), cycle_parts());
}

VT_STANDIN_API int cef_get_exit_code(void) {
  using namespace vt::standin;
  if (!may_call("cef_get_exit_code", Allowed::after_refusal_too)) {
    return 0;
  }
  // Only a refused initialisation reports Context's exit code; every other phase answers 0.
  return phase() == Phase::refused ? Context::get().refusal_exit_code() : 0;
}

VT_STANDIN_API void cef_shutdown(void) {
  using namespace vt::standin;
  trace_call("cef_shutdown");
  // may_call is evaluated first, so the UI-thread check runs only for calls the rules permit.
  if (may_call("cef_shutdown", Allowed::while_running) && on_ui_thread("cef_shutdown")) {
    Context::get().shutdown();
  }
}

VT_STANDIN_API void cef_run_message_loop(void) {
  using namespace vt::standin;
  trace_call("cef_run_message_loop");
  if (may_call("cef_run_message_loop", Allowed::while_running) &&
      on_ui_thread("cef_run_message_loop")) {
    Context::get().run_message_loop();
  }
}

VT_STANDIN_API void cef_quit_message_loop(void) {
  using namespace vt::standin;
  trace_call("cef_quit_message_loop");
  if (may_call("cef_quit_message_loop", Allowed::while_running) &&
      on_ui_thread("cef_quit_message_loop")) {
    Context::get().quit_message_loop();
  }
}

VT_STANDIN_API void cef_do_message_loop_work(void) {
  using namespace vt::standin;
  if (may_call("cef_do_message_loop_work", Allowed::while_running) &&
      on_ui_thread("cef_do_message_loop_work")) {
    Context::get().do_message_loop_work();
  }
}

VT_STANDIN_API int cef_post_task(cef_thread_id_t thread_id, cef_task_t* task) {
  // An immediate post is the delayed path with a delay of 0 ms.
  return vt::standin::post_task("cef_post_task", thread_id, task, 0);
}

VT_STANDIN_API int cef_post_delayed_task(cef_thread_id_t thread_id, cef_task_t* task,
                                         int64_t delay_ms) {
  // The delay is recorded before any check, so it is noted even when the post is refused or has no
  // task.
  vt::standin::note_delayed_post(delay_ms);
  return vt::standin::post_task("cef_post_delayed_task", thread_id, task, delay_ms);
}

VT_STANDIN_API int cef_currently_on(cef_thread_id_t thread_id) {
  using namespace vt::standin;
  if (!may_call("cef_currently_on", Allowed::while_running)) {
    return 0;
  }
  // A call the rules refuse answers 0, the same as being on another thread.
  return Context::get().currently_on(thread_id) ? 1 : 0;
}

}  // extern "C"
