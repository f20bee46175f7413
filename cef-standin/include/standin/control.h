// Test control of the stand-in: scripted failures, recorded inputs, call counts and the
// reference accounting. For tests and test tools only; production host code never includes it.
// Every function is safe to call from any thread, except windows(), which reads the windows'
// UI-thread state: call it on the UI thread or between cycles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standin/export.h"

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
  bool later_fields_zero = true;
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
VT_STANDIN_API void fail_next_initialize();

// Makes the next call of `function` return NULL as if the framework could not make the object
// (after it has taken the references it was given). One-shot per call; for
// "cef_browser_view_create", "cef_window_create_top_level", "cef_image_create" and a browser's
// "get_main_frame".
VT_STANDIN_API void fail_next_call(std::string_view function);

// What cef_execute_process returns for a sub-process from now on (0 by default). One process
// sets it with VT_STANDIN_SUB_PROCESS_EXIT_CODE.
VT_STANDIN_API void set_sub_process_exit_code(int code);

// Forgets call counts, the call log, recorded settings and arguments, faults, the last
// shutdown report and the test's choices above, and begins a new process (below). Live objects
// and held references are not touched.
VT_STANDIN_API void reset_records();

// After cef_shutdown, or a refused cef_initialize, every call into the framework is a fault, as
// in a real process. This starts the framework's life over as a new process would, for
// in-process tests that run several cycles.
VT_STANDIN_API void begin_process();

// How often an exported lifecycle function was called, e.g. "cef_shutdown".
VT_STANDIN_API std::size_t call_count(std::string_view function);

// Lifecycle functions in call order (cef_api_hash, cef_command_line_create,
// cef_execute_process, cef_initialize, cef_run_message_loop, cef_quit_message_loop,
// cef_shutdown, cef_browser_view_create, cef_window_create_top_level, cef_image_create).
VT_STANDIN_API std::vector<std::string> call_log();

// The version passed to the first cef_api_hash since reset_records().
VT_STANDIN_API std::optional<int> api_hash_version();

VT_STANDIN_API std::vector<ExecuteProcessCall> execute_process_calls();

// Settings of the last cef_initialize that got past its argument checks.
VT_STANDIN_API std::optional<RecordedSettings> recorded_settings();

// The command line the stand-in reads when cef_main_args_t carries no argv (program first).
// Without an override it is the process's own.
VT_STANDIN_API void set_process_arguments(std::vector<std::string> arguments);
VT_STANDIN_API void clear_process_arguments();

VT_STANDIN_API bool is_initialized();
VT_STANDIN_API bool is_message_loop_running();

// Every live stand-in object, and those the host holds a reference to.
VT_STANDIN_API std::vector<LiveObject> live_objects();
VT_STANDIN_API std::vector<LiveObject> host_held_objects();

// Lines cef_shutdown wrote about objects the host still held (empty when clean).
VT_STANDIN_API std::vector<std::string> last_shutdown_report();

// References the stand-in holds on host objects (app, handlers, tasks, ...), by kind; kinds at
// zero are omitted. Empty after cef_shutdown when the stand-in let go of everything.
VT_STANDIN_API std::map<std::string, int> held_host_references();

// The delays (ms) the host passed to cef_post_delayed_task since reset_records(), in order.
VT_STANDIN_API std::vector<std::int64_t> delayed_post_delays();

// Misuse the stand-in detected (wrong size words, over-release, wrong thread, ...), in order.
VT_STANDIN_API std::vector<std::string> faults();

// --- Desktop model (windows, activation, foreground) ---

struct DesktopScript {
  // Another process's window holds the foreground when a cycle starts.
  std::optional<std::uint32_t> foreign_foreground_pid;
  // The first N activation requests of our windows are refused.
  int refuse_activations = 0;
  // Each time one of our windows turns active, the foreign window (or nobody, without one)
  // takes the foreground back at once: the window was active for a moment (its delegate hears
  // both changes) but is no longer when activate() returns. This many times in all.
  int steal_focus = 0;
  // An accepted activation takes effect this much later.
  int activation_delay_ms = 0;
  // Each of the first N refused activations also takes the window's always-on-top away, as
  // another topmost window pushing in would.
  int drop_topmost = 0;
};

struct DesktopState {
  std::uint64_t foreground = 0;  // window handle, 0 for none
  std::uint32_t foreground_pid = 0;
  std::uint64_t top = 0;  // the window on top of the z-order
  int activation_requests = 0;
  int refused_activations = 0;
};

// Takes effect at the next cef_initialize (the default: no foreign window, nothing refused,
// nothing stolen, no delay). VT_STANDIN_DESKTOP sets the same for a process.
VT_STANDIN_API void set_desktop_script(DesktopScript script);
VT_STANDIN_API DesktopState desktop_state();

// --- Windows ---

// A closed window reports what it looked like as it closed (size, icons, focus), with
// visible and active false and closed true.
struct WindowInfo {
  std::uint64_t handle = 0;
  bool visible = false;
  bool active = false;
  bool closed = false;
  bool always_on_top = false;
  int x = 0, y = 0, width = 0, height = 0;
  // What the delegate answered at creation.
  bool resizable = true, maximizable = true, minimizable = true, frameless = false;
  std::string title;
  int child_views = 0;
  int show_calls = 0, activate_calls = 0, bring_to_top_calls = 0;
  // The window icon and app icon bitmaps (BGRA or RGBA as given), empty when none.
  int icon_width = 0, icon_height = 0;
  std::vector<std::uint8_t> icon_pixels;
  int app_icon_width = 0, app_icon_height = 0;
  bool browser_view_focused = false;
  // The calls that put the window in front, in order: "show", "activate", "bring_to_top",
  // "set_always_on_top 1" / "set_always_on_top 0".
  std::vector<std::string> front_calls;
};

// From now on a browser view's browser is made on a later UI-thread turn after the view has
// joined a window, as the framework may do, instead of inside add_child_view (false: the
// default). Its life-span handler and the view's delegate hear of it then.
VT_STANDIN_API void defer_browser_creation(bool defer);

// The windows of the running cycle in creation order (closed ones included); between cycles,
// those of the last cycle as it ended.
VT_STANDIN_API std::vector<WindowInfo> windows();

// Acts like the user pressing the window's close button: on the UI thread, the delegate's
// can_close decides. Posted; false when the framework is not running.
VT_STANDIN_API bool request_window_close(std::uint64_t handle);

// --- Browsers, requests, the scripted engine ---

struct BrowserInfo {
  int id = 0;
  bool popup = false;
  bool closed = false;
  bool in_view = false;
  std::string main_frame_url;  // the last URL loaded into the main frame
};

// The browsers of the running cycle in creation order; between cycles, those of the last.
VT_STANDIN_API std::vector<BrowserInfo> browsers();

struct RequestRecord {
  int browser_id = 0;
  std::string url;
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;  // after the host's handlers
  bool is_navigation = false;
  // "continued", "cancelled" (on_before_resource_load), "blocked" (on_before_browse),
  // "aborted" (the browser closed before the request was sent).
  std::string outcome;
  bool on_io_thread = false;  // where on_before_resource_load ran
};

// Requests since reset_records(), in the order they were decided.
VT_STANDIN_API std::vector<RequestRecord> requests();

// What a page does after its first navigation continued, step by step on the UI thread.
struct ScriptStep {
  enum class Kind {
    navigate,      // main-frame navigation to `url`
    request,       // a sub-resource request for `url`
    close_window,  // the user closes the browser's window
    // A real HTTP GET of `url` (empty: the page's last approved navigation, sent as approved,
    // without asking the handlers again). Each redirect hop is a navigation request that goes
    // through the handlers first; a hop they cancel ends the fetch, as does a final answer.
    fetch,
    // The page opens a popup for `url`: on_before_popup decides; an allowed popup is a browser
    // of its own (no view of ours) that is created, navigates and closes like any other.
    popup,
    // The user closes the newest popup this page opened that is still open.
    close_popup,
    // A request for `url` still in flight when the browser closes: its callbacks arrive after
    // on_before_close, on the IO thread, with NULL for the browser and the frame.
    late_request,
    // The browser crashes: a null pointer written through on the UI thread, as a fault in the
    // framework's code would be (the crash reporter's tests).
    crash,
    // What a person or the page reaches beyond the page itself. Each goes through the host's
    // handlers as the framework calls them; what gets past them to the framework's default is an
    // escape (escapes()). `url` carries the step's argument.
    key,           // a key press in the page, `url` the accelerator: "ctrl+o", "f12"
    command,       // a Chrome command by name, as a menu or a shortcut runs it: "IDC_OPEN_FILE"
    file_chooser,  // the page opens a file chooser (<input type=file>)
    download,      // the page starts a download of `url`
    context_menu,  // the user picks `url` from the page's context menu: "IDC_SAVE_PAGE"
    drop_file,     // the user drops the file `url` (a path) onto the page
    permission,    // the page asks for a permission: "camera", "microphone", "notifications", ...
    external,      // the page navigates to `url`, whose scheme the framework hands to the OS
    print,         // the page calls window.print()
    beforeunload,  // the page installs a beforeunload handler that asks before leaving
    relaunch,      // a second start with the same cache root: the relaunch of the running app
    click,         // the chromium engine: a real mouse click on the CSS selector `url`
  };
  Kind kind = Kind::request;
  std::string url;
  int delay_ms = 0;  // before this step
};

// The script of every page loaded from now on (empty: just the one navigation).
// VT_STANDIN_SCRIPT sets it for a process: steps separated by ';', each
// "navigate <url>", "request <url>", "fetch [<url>]", "popup <url>", "close-popup",
// "close-window", "late-request <url>", "crash", "key <accelerator>", "command <name>",
// "file-chooser", "download <url>", "context-menu <item>", "drop-file <path>",
// "permission <kind>", "external <url>", "print", "beforeunload", "relaunch" or
// "click <css selector>", optionally followed by "@<ms>" (after a blank, or right after a step
// without an argument: an '@' inside an argument is the argument's).
VT_STANDIN_API void set_page_script(std::vector<ScriptStep> steps);
// Parses the VT_STANDIN_SCRIPT form; nullopt when malformed.
VT_STANDIN_API std::optional<std::vector<ScriptStep>> parse_page_script(std::string_view text);

// --- Escapes ---

// What the framework would have shown or done by default because no handler of the host refused
// it (a file dialog, DevTools, a download, an external protocol, ...), in order, each as
// "<affordance> (<how it was reached>)". Each is also written to stderr as
// "vt-standin: escape: <affordance> (<how it was reached>)" and counts as a problem for
// VT_STANDIN_LEAK_EXIT. Cleared by reset_records().
VT_STANDIN_API std::vector<std::string> escapes();

}  // namespace vt::standin
