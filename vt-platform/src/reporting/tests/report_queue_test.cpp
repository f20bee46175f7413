#include "reporting/report_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "os/tests/temp_tree.h"

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

TEST(ReportQueue, KeepsTheNewestWithinItsBoundOwnerOnly) {
  vt::os::testing::TempTree tree;
  ReportQueue queue(tree.path());
  for (int i = 0; i < 8; ++i)
    ASSERT_FALSE(queue.store("error", "report " + std::to_string(i)));
  const auto pending = queue.pending();
  ASSERT_EQ(pending.size(), MAX_QUEUED_REPORTS);
  // Oldest first; within one second the number in the name keeps the order.
  std::ifstream first(pending.front().path);
  std::string text;
  std::getline(first, text);
  EXPECT_EQ(text, "report 3");
#if !defined(_WIN32)
  EXPECT_EQ(fs::status(pending.front().path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST(ReportQueue, LeavesOutWhatIsNotAFinishedReport) {
  vt::os::testing::TempTree tree;
  ReportQueue queue(tree.path());
  ASSERT_FALSE(queue.store("crash", "kept"));
  // A writer that died half-way, one still writing (a sub-process crashing this moment), and
  // files that are not reports.
  const fs::path abandoned = tree.path() / ".crash-999998.tmp";
  const fs::path being_written = tree.path() / ".crash-999999.tmp";
  std::ofstream(abandoned) << "cut sh";
  fs::last_write_time(abandoned, fs::file_time_type::clock::now() - std::chrono::minutes(2));
  std::ofstream(being_written) << "half";
  std::ofstream(tree.path() / "notes.txt") << "x";
  fs::create_directories(tree.path() / "crash-1-2.report.d");
  EXPECT_EQ(queue.pending().size(), 1U);
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(being_written));
  EXPECT_TRUE(fs::exists(tree.path() / "notes.txt"));
}

// What read() gives, as one text: the report's, or "refused: <why>".
std::string read_text(const ReportQueue& queue, const QueuedReport& report) {
  const auto text = queue.read(report);
  return text ? *text : "refused: " + text.error();
}

std::size_t entries_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

// A queue flooded far past its bound (a crash loop): each look lists at most a batch, keeps the
// newest reports it met and removes the rest, so the flood drains over several looks and the
// newest of all are never lost.
TEST(ReportQueue, AFloodIsClearedABatchPerLookKeepingTheNewest) {
  vt::os::testing::TempTree tree;
  ReportQueue queue(tree.path());
  constexpr std::size_t FLOOD = 4 * MAX_LISTED_PER_LOOK;
  constexpr long long FIRST_TIME = 1765000000;
  for (std::size_t i = 0; i < FLOOD; ++i) {
    std::ofstream(tree.path() /
                  ("crash-" + std::to_string(FIRST_TIME + static_cast<long long>(i)) + "-7.report"))
        << "vt-report 1\n";
  }
  const auto newest = [&](std::size_t back) {
    return tree.path() /
           ("crash-" + std::to_string(FIRST_TIME + static_cast<long long>(FLOOD - back)) +
            "-7.report");
  };
  std::size_t looks = 0;
  for (std::size_t left = FLOOD; left > MAX_QUEUED_REPORTS; ++looks) {
    ASSERT_LT(looks, FLOOD) << "the flood does not drain";
    const auto kept = queue.pending();
    EXPECT_EQ(kept.size(), MAX_QUEUED_REPORTS);
    const std::size_t now = entries_in(tree.path());
    EXPECT_GE(now + MAX_LISTED_PER_LOOK, left) << "one look removed more than it may list";
    EXPECT_LT(now, left) << "one look removed nothing";
    left = now;
    for (std::size_t back = 1; back <= MAX_QUEUED_REPORTS; ++back)
      ASSERT_TRUE(fs::exists(newest(back))) << newest(back);
  }
  EXPECT_GE(looks, FLOOD / MAX_LISTED_PER_LOOK);
  const auto kept = queue.pending();
  ASSERT_EQ(kept.size(), MAX_QUEUED_REPORTS);
  EXPECT_EQ(kept.front().path, newest(MAX_QUEUED_REPORTS));
  EXPECT_EQ(kept.back().path, newest(1));
}

TEST(ReportQueue, ReadsOnlyARegularFileOfAReportsSize) {
  vt::os::testing::TempTree tree;
  ReportQueue queue(tree.path());
  ASSERT_FALSE(queue.store("error", "report"));
  const auto stored = queue.pending();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(read_text(queue, stored.front()), "report");

  const fs::path large = tree.path() / "crash-1765000000-7.report";
  std::ofstream(large) << std::string(MAX_REPORT_BYTES + 1, '\n');
  EXPECT_EQ(read_text(queue, {large, 0}), "refused: file too large");
}

#if !defined(_WIN32)
// A report's name on something the queue never writes: removed without being opened, so a
// FIFO or a device never holds up a start or its end, and a link never sends another file.
TEST(ReportQueue, AReportsNameOnAnythingButAFileIsRemovedUnread) {
  vt::os::testing::TempTree tree;
  const fs::path dir = tree.path() / "reports";
  fs::create_directories(dir);
  ReportQueue queue(dir);
  ASSERT_FALSE(queue.store("crash", "kept"));
  const fs::path outside = tree.path() / "outside.report";
  std::ofstream(outside) << "vt-report 1\nrelease: not ours\n";
  ASSERT_EQ(::mkfifo((dir / "crash-1765000001-7.report").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "crash-1765000002-7.report");
  fs::create_symlink(outside, dir / "crash-1765000003-7.report");

  const auto pending = queue.pending();
  ASSERT_EQ(pending.size(), 1U);
  EXPECT_EQ(read_text(queue, pending.front()), "kept");
  EXPECT_EQ(entries_in(dir), 1U);
  EXPECT_TRUE(fs::exists(outside));
}

// What was listed as a report and is something else by the time it is read (a FIFO with a
// silent writer): refused at once.
TEST(ReportQueue, AReportSwappedAfterTheLookIsNotWaitedOn) {
  vt::os::testing::TempTree tree;
  ReportQueue queue(tree.path());
  ASSERT_FALSE(queue.store("crash", "kept"));
  const auto pending = queue.pending();
  ASSERT_EQ(pending.size(), 1U);
  const fs::path path = pending.front().path;
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(read_text(queue, pending.front()), "refused: not a regular file");
  fs::create_symlink("/dev/zero", tree.path() / "zero");
  EXPECT_EQ(read_text(queue, {tree.path() / "zero", 0}), "refused: a link");
  ::close(writer);
  ::close(reader);
}
#endif

}  // namespace
}  // namespace vt::platform
