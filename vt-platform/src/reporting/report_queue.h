// The folder of reports waiting to be sent: one file per report, written atomically, at most a
// few kept (the oldest dropped), each tried a bounded number of times.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vt::platform {

inline constexpr std::size_t MAX_QUEUED_REPORTS = 5;
inline constexpr int MAX_DELIVERY_ATTEMPTS = 5;

struct QueuedReport {
  std::filesystem::path path;
  int failed_attempts = 0;
};

class ReportQueue {
 public:
  explicit ReportQueue(std::filesystem::path dir) : dir_(std::move(dir)) {}

  const std::filesystem::path& dir() const { return dir_; }

  // Writes a report as "<kind>-<time>-<pid>-<n>.report", owner-only, through a temporary file
  // renamed into place, then drops the oldest beyond the bound.
  std::error_code store(std::string_view kind, std::string_view text);

  // The reports waiting, oldest first. Temporary files of a writer that died (older than a
  // minute) are removed.
  std::vector<QueuedReport> pending() const;

  // Keeps the newest MAX_QUEUED_REPORTS reports.
  void drop_oldest_beyond_bound() const;

  // After a failed delivery: counts the attempt in the name, or removes the report (and its
  // minidump) after MAX_DELIVERY_ATTEMPTS.
  void count_failed_attempt(const QueuedReport& report) const;

  // After delivery, or when it is not a report: the file and its minidump go.
  void remove(const QueuedReport& report) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace vt::platform
