/*
 * Keeps crash and error reports as files in one directory, each name carrying the report's kind,
 * time, process id, a per-process sequence and its count of failed attempts. store writes a hidden
 * temporary file and renames it into place, so a listing never sees a half-written report. pending
 * lists the directory, sorts the reports oldest first and trims the queue to its bound.
 * count_failed_attempt renames a report with a higher count until the limit is reached. remove
 * deletes a report together with the minidump that shares its stem.
 */
#include "reporting/report_queue.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <optional>
#include <tuple>

#include "os/process.h"
#include "os/regular_file.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>

#include "base/unique_fd.h"
#endif

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view EXTENSION = ".report";
// Far beyond the time a report takes to write.
constexpr std::chrono::seconds ABANDONED_AFTER{60};

// "<kind>-<time>-<pid>[-n][.aN].report": time and n for the order, N for the failed attempts.
// A crash handler writes no n.
struct ReportName {
  std::string stem;  // without the attempt count
  long long time = 0;
  int sequence = 0;
  int failed_attempts = 0;
};

std::optional<ReportName> parse_name(const std::string& name) {
  // For example, "crash-100-42-3.a2.report" gives stem "crash-100-42-3", time 100, sequence 3 and
  // 2 failed attempts; names starting with '.' are refused, so temporaries never parse.
  if (!name.ends_with(EXTENSION) || name.starts_with("."))
    return std::nullopt;
  std::string stem = name.substr(0, name.size() - EXTENSION.size());
  ReportName parsed;
  // Whatever follows the last ".a" must be all digits, or the name is not taken as a report's.
  if (const auto dot = stem.rfind(".a"); dot != std::string::npos) {
    const std::string_view count(stem.data() + dot + 2, stem.size() - dot - 2);
    const auto [end, ec] =
        std::from_chars(count.data(), count.data() + count.size(), parsed.failed_attempts);
    if (ec != std::errc() || end != count.data() + count.size())
      return std::nullopt;
    stem.resize(dot);
  }
  const auto first_dash = stem.find('-');
  if (first_dash == std::string::npos)
    return std::nullopt;
  const auto time_start = stem.data() + first_dash + 1;
  const auto [end, ec] = std::from_chars(time_start, stem.data() + stem.size(), parsed.time);
  // The time must be followed by '-', so a name without a pid after the time is refused.
  if (ec != std::errc() || *end != '-')
    return std::nullopt;
  // After the pid, the number of a second report of one process in one second.
  if (const auto sequence_dash = stem.find('-', static_cast<std::size_t>(end - stem.data()) + 1);
      sequence_dash != std::string::npos) {
    // The result is not checked: a sequence that does not parse leaves 0, the same value as a
    // crash handler's name, which has no sequence.
    std::from_chars(stem.data() + sequence_dash + 1, stem.data() + stem.size(), parsed.sequence);
  }
  parsed.stem = std::move(stem);
  return parsed;
}

std::error_code write_owner_only(const fs::path& path, std::string_view text) {
#if defined(_WIN32)
  // The folder's protected access list is what keeps others out on Windows.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  file.close();
  return file ? std::error_code() : std::make_error_code(std::errc::io_error);
#else
  // O_EXCL with O_NOFOLLOW makes the open fail if anything, a symlink included, is already at the
  // path, so the text is never written through a link; 0600 leaves it readable only by its owner.
  vt::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd)
    return {errno, std::generic_category()};
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    // A write interrupted by a signal is retried, and a write of zero bytes becomes EIO so the
    // loop cannot spin forever.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return {n < 0 ? errno : EIO, std::generic_category()};
    done += static_cast<std::size_t>(n);
  }
  // fsync makes the data durable before the rename publishes the report's name.
  if (::fsync(fd.get()) != 0)
    return {errno, std::generic_category()};
  return fd.close();
#endif
}

fs::path minidump_of(const fs::path& report, const std::string& stem) {
  return report.parent_path() / (stem + ".dmp");
}

}  // namespace

std::error_code ReportQueue::store(std::string_view kind, std::string_view text) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  const std::uint32_t pid = vt::os::process_id();
  // The temporary file is hidden by its leading dot and named per kind and pid; a leftover from an
  // earlier process with the same pid is removed first so that O_EXCL does not refuse it.
  const fs::path temporary = dir_ / fmt::format(".{}-{}.tmp", kind, pid);
  std::error_code error;
  fs::remove(temporary, error);
  if (const std::error_code written = write_owner_only(temporary, text)) {
    fs::remove(temporary, error);
    return written;
  }
  // The process's count of its reports orders those of one second and keeps their names apart.
  static std::atomic<int> stored{0};
  // ++stored numbers this process's reports 1, 2, 3 and so on, so two reports stored in the same
  // second get distinct names.
  const fs::path target = dir_ / fmt::format("{}-{}-{}-{}{}", kind, now, pid, ++stored, EXTENSION);
  fs::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return error;
  }
  // Each store also trims the queue, so the directory does not grow past its bound between
  // deliveries.
  drop_oldest_beyond_bound();
  return {};
}

std::vector<QueuedReport> ReportQueue::pending() const {
  struct Entry {
    long long time;
    int sequence;
    std::string name;
    QueuedReport report;
  };
  std::vector<Entry> entries;
  std::error_code error;
  std::size_t listed = 0;
  // At most MAX_LISTED_PER_LOOK entries are examined per call, and an iteration error ends the
  // listing with whatever was found so far.
  for (fs::directory_iterator it(dir_, error), end;
       !error && it != end && listed < MAX_LISTED_PER_LOOK; it.increment(error), ++listed) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".") && name.ends_with(".tmp")) {
      // Another process may be writing it this moment (a sub-process's crash); only one left
      // long enough ago is a writer that died, cut short.
      std::error_code ignored;
      const auto written = it->last_write_time(ignored);
      if (!ignored && fs::file_time_type::clock::now() - written > ABANDONED_AFTER)
        fs::remove(it->path(), ignored);
      continue;
    }
    const auto parsed = parse_name(name);
    if (!parsed)
      continue;
    std::error_code status_error;
    // symlink_status judges a link as the link itself; anything that is not a regular file is
    // deleted, except when its status could not be read.
    if (!fs::is_regular_file(it->symlink_status(status_error))) {
      // Nothing the queue wrote: never opened, never followed.
      std::error_code ignored;
      if (!status_error)
        fs::remove(it->path(), ignored);
      continue;
    }
    entries.push_back(
        {parsed->time, parsed->sequence, name, {it->path(), parsed->failed_attempts}});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    // Ties in time and sequence fall back to the name, so the order is total and the same on every
    // listing.
    return std::tie(a.time, a.sequence, a.name) < std::tie(b.time, b.sequence, b.name);
  });
  // For example, with 105 entries and a bound of 100, the 5 oldest are removed and the remaining
  // 100 are returned.
  const std::size_t dropped =
      entries.size() > MAX_QUEUED_REPORTS ? entries.size() - MAX_QUEUED_REPORTS : 0;
  std::vector<QueuedReport> reports;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i < dropped)
      remove(entries[i].report);
    else
      reports.push_back(std::move(entries[i].report));
  }
  return reports;
}

void ReportQueue::drop_oldest_beyond_bound() const {
  // Only pending()'s side effect of removing the oldest reports beyond the bound is wanted here;
  // its list is discarded.
  static_cast<void>(pending());
}

vt::expected<std::string, std::string> ReportQueue::read(const QueuedReport& report) const {
  // The read is bounded by MAX_REPORT_BYTES and refuses links, so an oversized file or a link
  // becomes an error that deliver_pending removes.
  auto text = vt::os::read_regular_file(report.path, MAX_REPORT_BYTES, vt::os::LinkRule::refuse);
  if (!text)
    return vt::unexpected(text.error().text());
  return std::move(*text);
}

void ReportQueue::count_failed_attempt(const QueuedReport& report) const {
  const auto parsed = parse_name(report.path.filename().string());
  // With a limit of 3, a report already at 2 failed attempts is removed on this third failure
  // instead of being renamed to ".a3".
  if (!parsed || report.failed_attempts + 1 >= MAX_DELIVERY_ATTEMPTS) {
    remove(report);
    return;
  }
  std::error_code ignored;
  // A failed rename is ignored, and the report keeps its old count for the next try.
  fs::rename(report.path,
             dir_ / fmt::format("{}.a{}{}", parsed->stem, report.failed_attempts + 1, EXTENSION),
             ignored);
}

void ReportQueue::remove(const QueuedReport& report) const {
  std::error_code ignored;
  // The minidump is found by the stem without the attempt count, so a report named "x.a2.report"
  // still removes "x.dmp".
  if (const auto parsed = parse_name(report.path.filename().string()))
    fs::remove(minidump_of(report.path, parsed->stem), ignored);
  fs::remove(report.path, ignored);
}

}  // namespace vt::platform
