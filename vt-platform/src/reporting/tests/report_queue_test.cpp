#include "reporting/report_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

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

}  // namespace
}  // namespace vt::platform
