// The folder of reports waiting to be sent: one file per report, written atomically, at most a
// few kept (the oldest dropped), each tried a bounded number of times.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/expected.h"

namespace vt::platform {

inline constexpr std::size_t MAX_QUEUED_REPORTS = 5;
inline constexpr int MAX_DELIVERY_ATTEMPTS = 5;

// One look at the queue lists at most this many entries. A queue holds MAX_QUEUED_REPORTS and a
// temporary file or two; a flooded one (a crash loop, 50,000 files cost a start 3.3 s to list
// whole) is cleared a batch per look instead, a few milliseconds each.
inline constexpr std::size_t MAX_LISTED_PER_LOOK = 256;

// A report is a few kilobytes: its header and at most 64 frames, or one message. A larger file
// in the queue is not one of ours and is neither read into memory nor sent.
inline constexpr std::size_t MAX_REPORT_BYTES = 1024 * 1024;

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

  // The reports waiting, oldest first: the newest MAX_QUEUED_REPORTS among at most
  // MAX_LISTED_PER_LOOK entries, in the order the system lists them. What the look met and does
  // not keep goes: older reports beyond the bound (so the newest of the whole queue always
  // stay), a report's name on anything but a regular file (a link, a FIFO, a device), temporary
  // files of a writer that died (older than a minute). Other names are left alone.
  std::vector<QueuedReport> pending() const;

  // One look as pending() takes it: the newest MAX_QUEUED_REPORTS stay, the rest of what it met
  // goes; a flooded queue shrinks by a batch per look.
  void drop_oldest_beyond_bound() const;

  // The report's text: a regular file under the report's own name (never what a link names) of
  // at most MAX_REPORT_BYTES, opened without waiting. Otherwise why not ("file too large").
  vt::expected<std::string, std::string> read(const QueuedReport& report) const;

  // After a failed delivery: counts the attempt in the name, or removes the report (and its
  // minidump) after MAX_DELIVERY_ATTEMPTS.
  void count_failed_attempt(const QueuedReport& report) const;

  // After delivery, or when it is not a report: the file and its minidump go.
  void remove(const QueuedReport& report) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace vt::platform
