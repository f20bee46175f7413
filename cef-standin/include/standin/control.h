// Test control of the stand-in: scripted failures, recorded inputs, call counts and the
// reference accounting. For tests and test tools only; production host code never includes it.
// Every function is safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::standin {

// What cef_initialize was given, strings as UTF-8.
struct RecordedSettings {
  std::size_t size = 0;
  int no_sandbox = 0;
  std::string browser_subprocess_path;
  std::string framework_dir_path;
  std::string main_bundle_path;
  int multi_threaded_message_loop = 0;
  int external_message_pump = 0;
  int windowless_rendering_enabled = 0;
  int command_line_args_disabled = 0;
  std::string cache_path;
  std::string root_cache_path;
  int persist_session_cookies = 0;
  std::string user_agent;
  std::string user_agent_product;
  std::string locale;
  std::string log_file;
  int log_severity = 0;
  int log_items = 0;
  std::string javascript_flags;
  std::string resources_dir_path;
  std::string locales_dir_path;
  int remote_debugging_port = 0;
  int uncaught_exception_stack_size = 0;
  std::uint32_t background_color = 0;
  std::string accept_language_list;
  std::string cookieable_schemes_list;
  int cookieable_schemes_exclude_defaults = 0;
  std::string chrome_policy_id;
  int chrome_app_icon_id = 0;
  // True when every reserved tail field was zero.
  bool reserved_zero = true;
};

struct ExecuteProcessCall {
  bool had_application = false;
  // The value of the "type" switch; empty in the browser process.
  std::string process_type;
  int result = 0;
};

// An object of the stand-in that is still alive.
struct LiveObject {
  std::uint64_t id = 0;
  std::string kind;           // e.g. "cef_command_line_t"
  int host_refs = 0;          // references the host holds
  std::uint64_t context = 0;  // the initialize/shutdown cycle it was made in; 0 = outside one
};

// Makes the next cef_initialize return 0 (after checking its arguments). One-shot.
void fail_next_initialize();

// Forgets call counts, the call log, recorded settings and arguments, faults and the last
// shutdown report. Live objects and held references are not touched.
void reset_records();

// How often an exported lifecycle function was called, e.g. "cef_shutdown".
std::size_t call_count(std::string_view function);

// Lifecycle functions in call order (cef_api_hash, cef_command_line_create,
// cef_execute_process, cef_initialize, cef_run_message_loop, cef_quit_message_loop,
// cef_shutdown, cef_browser_view_create, cef_window_create_top_level, cef_image_create).
std::vector<std::string> call_log();

// The version passed to the first cef_api_hash since reset_records().
std::optional<int> api_hash_version();

std::vector<ExecuteProcessCall> execute_process_calls();

// Settings of the last cef_initialize that got past its argument checks.
std::optional<RecordedSettings> recorded_settings();

// The command line the stand-in reads when cef_main_args_t carries no argv (program first).
// Without an override it is the process's own.
void set_process_arguments(std::vector<std::string> arguments);
void clear_process_arguments();

bool is_initialized();
bool is_message_loop_running();

// Every live stand-in object, and those the host holds a reference to.
std::vector<LiveObject> live_objects();
std::vector<LiveObject> host_held_objects();

// Lines cef_shutdown wrote about objects the host still held (empty when clean).
std::vector<std::string> last_shutdown_report();

// References the stand-in holds on host objects (app, handlers, tasks, ...), by kind; kinds at
// zero are omitted. Empty after cef_shutdown when the stand-in let go of everything.
std::map<std::string, int> held_host_references();

// Misuse the stand-in detected (wrong size words, over-release, wrong thread, ...), in order.
std::vector<std::string> faults();

}  // namespace vt::standin
