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

namespace vt::platform {
namespace {

constexpr std::string_view TARGET = "vt_platform::reporting";

struct State {
  std::mutex mutex;
  std::optional<ReportingOptions> options;
};

State& state() {
  // Never destroyed: fatal_error may run while static destructors are running.
  static auto* instance = new State();
  return *instance;
}

std::atomic<bool> g_fatal_started{false};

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
    file << fmt::format(
        "{:%Y-%m-%dT%H:%M:%S}Z fatal error release={} endpoint={} pid={} message={:?}\n", now,
        options.release, options.endpoint, vt::os::process_id(), message);
    file.flush();
  } catch (...) {
    // Reporting must never be the thing that fails.
  }
}

[[noreturn]] void on_terminate() noexcept {
  std::string what = "terminate called";
  try {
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

ReportingGuard::ReportingGuard(ReportingGuard&& other) noexcept
    : active_(std::exchange(other.active_, false)) {}

ReportingGuard& ReportingGuard::operator=(ReportingGuard&& other) noexcept {
  if (this != &other) {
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
  vt::log::flush();
  const std::lock_guard lock(state().mutex);
  state().options.reset();
}

ReportingGuard init_error_reporting(ReportingOptions options) {
  {
    const std::lock_guard lock(state().mutex);
    state().options = std::move(options);
  }
  std::set_terminate(on_terminate);
  return ReportingGuard(true);
}

void fatal_error(std::string_view message) noexcept {
  if (g_fatal_started.exchange(true)) {
    // Another thread is recording its report; it ends the process.
    while (true)
      std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  VT_ERROR(TARGET, "fatal error: {}", message);
  vt::log::flush();
  {
    std::unique_lock lock(state().mutex, std::try_to_lock);
    if (lock.owns_lock() && state().options)
      write_report(*state().options, message);
  }
  std::fflush(stderr);
  std::_Exit(FATAL_EXIT_CODE);
}

}  // namespace vt::platform
