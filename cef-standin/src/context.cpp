/*
 * Runs one cef_initialize .. cef_shutdown cycle on a process-wide Context. initialize checks the
 * host's structs, claims the cache root, starts the IO thread, the UI queue and the cycle parts,
 * and then calls the application's hooks. run_message_loop and do_message_loop_work drain the UI
 * queue on the thread that called cef_initialize. shutdown must run on that same thread, outside
 * the loop, and tears down in a fixed order: IO thread, parts in reverse, UI queue, singleton,
 * host references, command line, leak report. mutex_ guards the flags, thread ids and IO pointer,
 * which any thread may read.
 */
#include "context.h"

#include <fmt/core.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "affordance.h"
#include "phase.h"
#include "process_arguments.h"
#include "records.h"
#include "settings_record.h"
#include "utf.h"

namespace vt::standin {
namespace {

// Registrar slot that accepts every scheme, records nothing and always answers 1 (success).
int CEF_CALLBACK add_custom_scheme(cef_scheme_registrar_t*, const cef_string_t*, int) {
  return 1;
}

// Accepts every preference and keeps nothing. It releases the reference that arrives with
// default_value, and skips the release when the value is null.
int CEF_CALLBACK add_preference(cef_preference_registrar_t*, const cef_string_t*,
                                cef_value_t* default_value) {
  if (default_value != nullptr) {
    default_value->base.release(&default_value->base);
  }
  return 1;
}

// Any non-empty value other than exactly "0" counts as set, so "1", "yes" and even "false" all
// turn the flag on.
bool env_flag(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

// Compares a struct's leading size word with the size compiled here. A host built against another
// layout gets a fault, and callers treat the false answer as a refusal.
bool size_word_ok(std::string_view kind, std::size_t got, std::size_t expected) {
  if (got == expected) {
    return true;
  }
  report_fault(fmt::format("{} size word is {}, expected {}", kind, got, expected));
  return false;
}

}  // namespace

Context& Context::get() {
  // Never destroyed: the host may call in from its own exit handlers.
  static auto* instance = new Context;
  return *instance;
}

// A call while a cycle runs is refused without touching the phase. Each new attempt first sets the
// refusal exit code to PROFILE_IN_USE, so that code stands unless start overrides it, which
// happens only in the handed-to-running-app case. Any answer but 1 sets the phase to refused.
int Context::initialize(const cef_main_args_t* args, const cef_settings_t* settings,
                        HostRef<cef_app_t> app, std::span<const CyclePart> parts) {
  if (initialized()) {
    report_fault("cef_initialize called while the framework is running");
    return 0;
  }
  {
    std::lock_guard lock(mutex_);
    // The profile is in use: what most refusals come down to.
    refusal_exit_code_ = CEF_RESULT_CODE_PROFILE_IN_USE;
  }
  const int result = start(args, settings, std::move(app), parts);
  if (result != 1) {
    set_phase(Phase::refused);
  }
  return result;
}

int Context::start(const cef_main_args_t* args, const cef_settings_t* settings,
                   HostRef<cef_app_t> app, std::span<const CyclePart> parts) {
  if (settings == nullptr) {
    report_fault("cef_initialize called without settings");
    return 0;
  }
  if (!size_word_ok("cef_settings_t", settings->size, sizeof(cef_settings_t))) {
    return 0;
  }
  if (app && !size_word_ok("cef_app_t", app->base.size, sizeof(cef_app_t))) {
    return 0;
  }
  // Settings are recorded before the forced-failure checks, so a test sees them even when
  // initialization is made to fail.
  note_settings(record_settings(*settings));
  if (take_initialize_failure() || env_flag("VT_STANDIN_FAIL_INITIALIZE")) {
    return 0;
  }
  // Only the UI queue driven from the calling thread is supported.
  if (settings->multi_threaded_message_loop != 0 || settings->external_message_pump != 0) {
    report_fault("multi_threaded_message_loop and external_message_pump are not supported");
    return 0;
  }

  const std::vector<std::string> arguments = process_arguments(args);
  std::unique_ptr<ProcessSingleton> singleton;
  if (const auto root =
          singleton_root(to_utf8(&settings->root_cache_path), to_utf8(&settings->cache_path))) {
    if (!root->is_absolute()) {
      report_fault(fmt::format("the cache root {} is not an absolute path", path_text(*root)));
      return 0;
    }
    // The claim carries this process's arguments and working directory. When another process
    // already holds the root, they are handed to it and this call refuses.
    auto claim = claim_process_singleton(*root, {arguments, current_directory()});
    if (!claim) {
      report_fault(fmt::format("cef_initialize cannot hold the cache root: {}", claim.error()));
      return 0;
    }
    if (std::holds_alternative<HandedToRunningApp>(*claim)) {
      // The early exit the framework asks hosts to check for.
      std::lock_guard lock(mutex_);
      refusal_exit_code_ = CEF_RESULT_CODE_NORMAL_EXIT_PROCESS_NOTIFIED;
      return 0;
    }
    // Kept in a local until start succeeds, so an early return lets the claim go.
    singleton = std::move(std::get<std::unique_ptr<ProcessSingleton>>(*claim));
  }

  // begin_context comes before any object is made, so the command line and everything after it
  // belong to the context whose leaks report_leaks checks.
  begin_context();
  set_phase(Phase::running);
  auto command_line = make<CommandLine>(CommandLineData::from_argv(arguments));
  auto io = std::make_unique<IoThread>();
  {
    std::lock_guard lock(mutex_);
    initialized_ = true;
    ui_thread_ = std::this_thread::get_id();
    io_thread_ = io->id();
    io_ = std::move(io);
    command_line_ = command_line;
    parts_.assign(parts.begin(), parts.end());
  }
  // The queue opens before the parts start and before the host is called, so both can post to
  // TID_UI.
  ui_queue_.open();
  for (const CyclePart& part : parts) {
    part.start();
  }

  HostRef<cef_browser_process_handler_t> handler;
  if (app) {
    if (app->on_before_command_line_processing != nullptr) {
      // An empty process type tells the host this is the browser process.
      const ScopedString browser_process_type("");
      app->on_before_command_line_processing(app.get(), browser_process_type.get(),
                                             to_host(command_line));
    }
    if (app->on_register_custom_schemes != nullptr) {
      // Scoped, not counted: the registrar lives for this call only.
      cef_scheme_registrar_t registrar{};
      registrar.base.size = sizeof(registrar);
      registrar.add_custom_scheme = &add_custom_scheme;
      app->on_register_custom_schemes(app.get(), &registrar);
    }
    if (app->get_browser_process_handler != nullptr) {
      // adopt takes over the reference the host returned; a null answer leaves the handler empty.
      handler = HostRef<cef_browser_process_handler_t>::adopt(
          app->get_browser_process_handler(app.get()), "cef_browser_process_handler_t");
    }
  }
  // Read-only from here on: only on_before_command_line_processing could change the switches.
  command_line->set_read_only();
  // A handler with a mismatched size is dropped, but initialization still succeeds without it.
  if (handler && !size_word_ok("cef_browser_process_handler_t", handler->base.size,
                               sizeof(cef_browser_process_handler_t))) {
    handler.reset();
  }
  if (handler && handler->on_register_custom_preferences != nullptr) {
    cef_preference_registrar_t registrar{};
    registrar.base.size = sizeof(registrar);
    registrar.add_preference = &add_preference;
    handler->on_register_custom_preferences(handler.get(), CEF_PREFERENCES_TYPE_GLOBAL, &registrar);
  }
  if (handler) {
    // Zero delay still defers the call until the UI queue runs, so on_context_initialized never
    // fires inside cef_initialize. The lambda's copy keeps the handler alive until then.
    post(
        TID_UI,
        [h = handler] {
          if (h->on_context_initialized != nullptr) {
            h->on_context_initialized(h.get());
          }
        },
        std::chrono::milliseconds(0));
  }
  app_ = std::move(app);
  handler_ = std::move(handler);
  // Relaunches come after on_context_initialized.
  if (singleton) {
    singleton->serve([](RelaunchMessage launch) {
      relaunch(std::move(launch.arguments), std::move(launch.current_directory));
    });
  }
  singleton_ = std::move(singleton);
  return 1;
}

// All three checks and the setting of loop_running_ happen under one lock, so a nested call or a
// shutdown is refused while the loop runs.
void Context::run_message_loop() {
  {
    std::lock_guard lock(mutex_);
    if (!initialized_) {
      report_fault("cef_run_message_loop called without a running framework");
      return;
    }
    if (std::this_thread::get_id() != ui_thread_) {
      report_fault("cef_run_message_loop called off the UI thread");
      return;
    }
    if (loop_running_) {
      report_fault("cef_run_message_loop called inside the running loop");
      return;
    }
    loop_running_ = true;
  }
  // Runs without the lock, so tasks can call back into Context, which locks; it returns after
  // quit_message_loop.
  ui_queue_.run();
  std::lock_guard lock(mutex_);
  loop_running_ = false;
}

// Ignored outside a running cycle.
void Context::quit_message_loop() {
  if (initialized()) {
    ui_queue_.quit();
  }
}

// Runs only the tasks already due and returns without waiting.
void Context::do_message_loop_work() {
  if (!currently_on(TID_UI)) {
    report_fault("cef_do_message_loop_work called off the UI thread");
    return;
  }
  ui_queue_.run_due();
}

void Context::shutdown() {
  std::unique_ptr<IoThread> io;
  std::vector<CyclePart> parts;
  {
    std::lock_guard lock(mutex_);
    if (!initialized_) {
      report_fault("cef_shutdown called without a running framework");
      return;
    }
    if (std::this_thread::get_id() != ui_thread_) {
      report_fault("cef_shutdown called off the UI thread");
      return;
    }
    if (loop_running_) {
      report_fault("cef_shutdown called inside the message loop");
      return;
    }
    // After the move, io_ is null, so post(TID_IO) answers false from here on.
    io = std::move(io_);
    parts = std::exchange(parts_, {});
  }
  // IO first: its tasks may still post to the UI thread.
  std::vector<Closure> io_pending = io->stop();
  // IO tasks still queued are destroyed without running.
  io_pending.clear();
  io.reset();
  {
    std::lock_guard lock(mutex_);
    // Cleared so that currently_on(TID_IO) is false for the rest of shutdown.
    io_thread_ = {};
  }
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    it->end();
  }
  // Closing the UI queue makes later UI posts fail; the tasks still queued are dropped unrun.
  std::vector<Closure> ui_pending = ui_queue_.close();
  ui_pending.clear();
  // Once the engine's own use of the cache root has ended.
  singleton_.reset();
  // The host's objects are released before the leak report, so these references are not listed as
  // held.
  handler_.reset();
  app_.reset();
  Ref<CommandLine> command_line;
  {
    std::lock_guard lock(mutex_);
    command_line = std::move(command_line_);
    initialized_ = false;
    ui_thread_ = {};
  }
  command_line.reset();
  // The id is read before end_context, because the leak report filters live objects by it.
  const std::uint64_t context = current_context();
  end_context();
  report_leaks(context);
  set_phase(Phase::shut_down);
}

// Lists two kinds of leak: objects of this context that the host still references, and host
// objects still referenced here. The lines go to stderr and are kept through set_shutdown_report.
// Example: one host reference gives "(1 reference)", two give "(2 references)".
void Context::report_leaks(std::uint64_t context) {
  std::vector<std::string> lines;
  for (const LiveObject& object : snapshot_live_objects()) {
    if (object.context == context && object.host_refs > 0) {
      lines.push_back(fmt::format("leak: {} #{} still held by the host ({} reference{})",
                                  object.kind, object.id, object.host_refs,
                                  object.host_refs == 1 ? "" : "s"));
    }
  }
  for (const auto& [kind, count] : held_host_references()) {
    lines.push_back(fmt::format("leak: the stand-in still holds {} reference{} to the host's {}",
                                count, count == 1 ? "" : "s", kind));
  }
  for (const auto& line : lines) {
    fmt::print(stderr, "vt-standin: {} at cef_shutdown\n", line);
  }
  std::fflush(stderr);
  set_shutdown_report(std::move(lines));
}

// An empty task is refused. TID_IO is checked under the lock, so a post cannot race shutdown
// moving io_ out. Any other thread id answers false.
bool Context::post(cef_thread_id_t thread, Closure task, std::chrono::milliseconds delay) {
  if (!task) {
    return false;
  }
  if (thread == TID_UI) {
    return ui_queue_.post(task, delay);
  }
  if (thread == TID_IO) {
    std::lock_guard lock(mutex_);
    return io_ != nullptr && io_->post(task, delay);
  }
  return false;
}

// The UI thread counts only while a cycle runs; the IO thread counts only until shutdown clears
// its id.
bool Context::currently_on(cef_thread_id_t thread) const {
  std::lock_guard lock(mutex_);
  const auto me = std::this_thread::get_id();
  switch (thread) {
    case TID_UI:
      return initialized_ && me == ui_thread_;
    case TID_IO:
      return io_thread_ != std::thread::id{} && me == io_thread_;
    default:
      return false;
  }
}

int Context::refusal_exit_code() const {
  std::lock_guard lock(mutex_);
  return refusal_exit_code_;
}

bool Context::initialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

bool Context::loop_running() const {
  std::lock_guard lock(mutex_);
  return loop_running_;
}

Ref<CommandLine> Context::global_command_line() const {
  std::lock_guard lock(mutex_);
  return command_line_;
}

// Not locked: handler_ is read and written on the UI thread only.
HostRef<cef_browser_process_handler_t> Context::browser_process_handler() const {
  return handler_;
}

// These free functions forward to the process-wide Context.
bool post_closure(cef_thread_id_t thread, Closure task, std::chrono::milliseconds delay) {
  return Context::get().post(thread, std::move(task), delay);
}

bool currently_on(cef_thread_id_t thread) {
  return Context::get().currently_on(thread);
}

bool is_initialized() {
  return Context::get().initialized();
}

bool is_message_loop_running() {
  return Context::get().loop_running();
}

}  // namespace vt::standin
