// The error-reporting guard: records unrecoverable internal errors of this process.
//
// The least client: a report is an Error log line and one line appended to the report file.
// Nothing is sent over the network yet; the endpoint is carried in every report so that a
// sending client can take over without changing callers.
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
  // Reports are appended here (its directory is created); empty: the log line only.
  std::filesystem::path report_file;
};

// Keeps error reporting set up while alive. Move-only; closing (or destruction) flushes what is
// pending and ends reporting to the file (fatal_error still logs and exits afterwards).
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

// Sets up reporting for this process (a second call replaces the options). Also makes an
// exception that escapes to std::terminate a fatal error.
[[nodiscard]] ReportingGuard init_error_reporting(ReportingOptions options);

// Records `message` as an unrecoverable internal error (an Error line with target
// "vt_platform::reporting" and a line in the report file), then ends the process with exit code
// 101 without running destructors. Safe from any thread; concurrent callers all end with 101
// after the first report. The message must not hold secrets.
[[noreturn]] void fatal_error(std::string_view message) noexcept;

inline constexpr int FATAL_EXIT_CODE = 101;

}  // namespace vt::platform
