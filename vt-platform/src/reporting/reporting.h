// The error-reporting client: internal errors and crashes of this process become reports in a
// bounded queue folder, sent as event envelopes to the reporting endpoint (a DSN) over HTTPS.
// With an empty endpoint (the default build) nothing is sent and reports stay on disk.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vt::platform {

// Compiled in; empty unless the build sets VT_REPORTING_ENDPOINT.
#if defined(VT_REPORTING_ENDPOINT)
inline constexpr std::string_view REPORTING_ENDPOINT = VT_REPORTING_ENDPOINT;
#else
inline constexpr std::string_view REPORTING_ENDPOINT = "";
#endif

inline constexpr std::string_view RELEASE_NAME = "vt-cef@" VT_PRODUCT_VERSION;

struct ReportingOptions {
  std::string endpoint{REPORTING_ENDPOINT};
  std::string release{RELEASE_NAME};
  // Internal errors are also appended here as one line each (its directory is created).
  std::filesystem::path report_file;
  // The queue folder; crash and error reports are written there when it exists. Empty: none.
  std::filesystem::path report_dir;
  std::string process_type = "browser";
  // Certificates to trust for the endpoint instead of the system's (tests only).
  std::string ca_file;
};

// Keeps error reporting set up while alive. Move-only; closing (or destruction) sends what is
// still queued within REPORT_SHUTDOWN_TIME and ends reporting to the file and the queue
// (fatal_error still logs and exits afterwards; crashes are still captured).
class ReportingGuard {
 public:
  ReportingGuard() noexcept = default;
  ReportingGuard(ReportingGuard&& other) noexcept;
  ReportingGuard& operator=(ReportingGuard&& other) noexcept;
  ReportingGuard(const ReportingGuard&) = delete;
  ReportingGuard& operator=(const ReportingGuard&) = delete;
  ~ReportingGuard();

  void close() noexcept;
  bool is_active() const noexcept { return active_; }

 private:
  friend ReportingGuard init_error_reporting(ReportingOptions options);
  explicit ReportingGuard(bool active) noexcept : active_(active) {}
  bool active_ = false;
};

// Sets up reporting for this process (a second call replaces the options): crash capture into
// the queue folder, and an exception that escapes to std::terminate made a fatal error.
[[nodiscard]] ReportingGuard init_error_reporting(ReportingOptions options);

// Starts sending the queued reports (those a run that died left behind included) on a thread of
// its own, when an endpoint is set. Called once the queue folder is known to be safe, by the one
// process that sends (the browser process).
void deliver_error_reports();

// Records `message` as an internal error this process survives (the caller logs it): a report in
// the queue, sent with the others. The message must not hold secrets.
void report_error(std::string_view message) noexcept;

// Records `message` as an unrecoverable internal error (an Error line with target
// "vt_platform::reporting", a line in the report file and a report in the queue, sent at the
// next start), then ends the process with exit code 101 without running destructors. Safe from any
// thread; concurrent callers all end with 101 after the first report. The message must not hold
// secrets.
[[noreturn]] void fatal_error(std::string_view message) noexcept;

inline constexpr int FATAL_EXIT_CODE = 101;

}  // namespace vt::platform
