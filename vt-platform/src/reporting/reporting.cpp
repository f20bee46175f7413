/*
 * Holds the process-wide reporting setup and turns errors into queued reports.
 * init_error_reporting stores the options in a shared State under its mutex and installs the crash
 * and terminate handlers. deliver_error_reports later starts a Delivery over the queue folder.
 * report_error and fatal_error write reports through queue_report, and ReportingGuard::close stops
 * delivery and clears the options. fatal_error takes the mutex only when it is free, so it never
 * waits on another thread.
 */
#include "reporting/reporting.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "log/log.h"
#include "os/process.h"
#include "reporting/crash_handler.h"
#include "reporting/delivery.h"
#include "reporting/report_queue.h"
#include "reporting/report_text.h"

namespace vt::platform {
namespace {

constexpr std::string_view TARGET = "vt_platform::reporting";

struct State {
  std::mutex mutex;
  // Empty before init_error_reporting and after close, and report_error then does nothing.
  std::optional<ReportingOptions> options;
  std::unique_ptr<Delivery> delivery;
};

State& state() {
  // Never destroyed: fatal_error may run while static destructors are running.
  static auto* instance = new State();
  return *instance;
}

// Set by the first fatal_error caller; every later caller waits for that one to end the process.
std::atomic<bool> g_fatal_started{false};

// Appends one line per fatal error. Every failure is swallowed, because the caller must still
// reach _Exit.
void write_report(const ReportingOptions& options, std::string_view message) noexcept {
  try {
    if (options.report_file.empty())
      return;
    std::error_code ignored;
    std::filesystem::create_directories(options.report_file.parent_path(), ignored);
    std::ofstream file(options.report_file, std::ios::app | std::ios::binary);
    if (!file)
      return;
    const auto now =
        std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    // The {:?} form writes the message quoted and escaped, so a line break in it cannot split the
    // entry.
    file << fmt::format(
        "{:%Y-%m-%dT%H:%M:%S}Z fatal error release={} endpoint={} pid={} message={:?}\n", now,
        options.release, options.endpoint, vt::os::process_id(), message);
    file.flush();
  } catch (...) {
    // Reporting must never be the thing that fails.
  }
}

#if defined(_WIN32)
constexpr std::string_view PLATFORM = "windows";
#else
constexpr std::string_view PLATFORM = "linux";
#endif

// Queues an internal error's report; false when there is no queue folder.
bool queue_report(const ReportingOptions& options, std::string_view kind,
                  std::string_view message) noexcept {
  try {
    std::error_code error;
    // A missing or unreadable folder gives false without throwing, because the error_code overload
    // is used; this code never creates the folder.
    if (options.report_dir.empty() || !std::filesystem::is_directory(options.report_dir, error))
      return false;
    Report report;
    report.release = options.release;
    report.process_type = options.process_type;
    report.platform = PLATFORM;
    report.time = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    report.pid = vt::os::process_id();
    report.message = std::string(message);
    // store returns an empty error_code on success, which gives true.
    return !ReportQueue(options.report_dir).store(kind, format_report(report));
  } catch (...) {
    return false;
  }
}

[[noreturn]] void on_terminate() noexcept {
  std::string what = "terminate called";
  try {
    // With no active exception, current_exception is null and the text stays "terminate called".
    if (const std::exception_ptr current = std::current_exception()) {
      std::rethrow_exception(current);
    }
  } catch (const std::exception& error) {
    what = fmt::format("uncaught exception: {}", error.what());
  } catch (...) {
    what = "uncaught exception of unknown type";
  }
  fatal_error(what);
}

}  // namespace

// The source is left inactive, so only one guard ever closes the setup.
ReportingGuard::ReportingGuard(ReportingGuard&& other) noexcept
    : active_(std::exchange(other.active_, false)) {}

ReportingGuard& ReportingGuard::operator=(ReportingGuard&& other) noexcept {
  if (this != &other) {
    // This guard's own active setup is closed before it takes over the other's.
    close();
    active_ = std::exchange(other.active_, false);
  }
  return *this;
}

ReportingGuard::~ReportingGuard() {
  close();
}

void ReportingGuard::close() noexcept {
  if (!std::exchange(active_, false))
    return;
  // The Delivery is moved out under the lock but finished outside it. This way report_error and
  // fatal_error are not held up for REPORT_SHUTDOWN_TIME.
  std::unique_ptr<Delivery> delivery;
  {
    const std::lock_guard lock(state().mutex);
    delivery = std::move(state().delivery);
  }
  if (delivery)
    delivery->finish_within(REPORT_SHUTDOWN_TIME);
  vt::log::flush();
  const std::lock_guard lock(state().mutex);
  // Once the options are reset, report_error returns early and fatal_error only logs and exits.
  state().options.reset();
}

ReportingGuard init_error_reporting(ReportingOptions options) {
  if (!options.report_dir.empty()) {
    // Crashes are captured only with a queue folder; if installing fails, reporting goes on with a
    // warning.
    if (!install_crash_handler({options.report_dir, options.release, options.process_type}))
      VT_WARN(TARGET, "crashes will not be reported: the crash handler could not be installed");
  }
  {
    const std::lock_guard lock(state().mutex);
    state().options = std::move(options);
  }
  // The options are stored first, so a fatal_error reached through on_terminate finds them.
  std::set_terminate(on_terminate);
  return ReportingGuard(true);
}

void deliver_error_reports() {
  const std::lock_guard lock(state().mutex);
  // Only one Delivery runs per setup, so a second call does nothing.
  if (!state().options || state().delivery)
    return;
  const ReportingOptions& options = *state().options;
  if (options.report_dir.empty())
    return;
  // The folder is there and the host's own now: the crash handler opens it again, in case it
  // was not made yet when the handler was installed.
  install_crash_handler({options.report_dir, options.release, options.process_type});
  const ReportQueue queue(options.report_dir);
  // The queue is trimmed even without an endpoint, which keeps reports that stay on disk bounded.
  queue.drop_oldest_beyond_bound();
  if (options.endpoint.empty())
    return;  // reports stay on disk
  auto dsn = parse_dsn(options.endpoint);
  if (!dsn) {
    VT_WARN(TARGET, "error reports are not sent: {}", dsn.error());
    return;
  }
  auto client = make_envelope_client(*dsn, options.ca_file, REPORT_SHUTDOWN_TIME);
  state().delivery = std::make_unique<Delivery>(queue, std::move(*dsn), std::move(client));
  state().delivery->start();
}

void report_error(std::string_view message) noexcept {
  try {
    const std::lock_guard lock(state().mutex);
    if (!state().options)
      return;
    // The delivery thread is woken only when a report was actually stored.
    if (queue_report(*state().options, "error", message) && state().delivery)
      state().delivery->wake();
  } catch (...) {
    // Reporting must never be the thing that fails.
  }
}

void fatal_error(std::string_view message) noexcept {
  // exchange lets exactly one thread through.
  if (g_fatal_started.exchange(true)) {
    // Another thread is recording its report; it ends the process.
    while (true)
      std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  VT_ERROR(TARGET, "fatal error: {}", message);
  vt::log::flush();
  {
    // If another thread holds the mutex, the file line and queued report are skipped rather than
    // waited for; the log line above is still written.
    std::unique_lock lock(state().mutex, std::try_to_lock);
    if (lock.owns_lock() && state().options) {
      write_report(*state().options, message);
      queue_report(*state().options, "fatal", message);
    }
  }
  std::fflush(stderr);
  // _Exit runs no destructors or atexit handlers, so the process ends at once with exit code 101.
  std::_Exit(FATAL_EXIT_CODE);
}

}  // namespace vt::platform
