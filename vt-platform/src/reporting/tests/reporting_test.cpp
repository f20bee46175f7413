#include "reporting/reporting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "log/filtered_logger.h"
#include "log/terminal_sink.h"
#include "os/tests/temp_tree.h"

namespace vt::platform {
namespace {

// Where a death test's child writes its report. On Windows the child is this test program run
// afresh, not a fork, so parent and child must find the place without sharing a random name.
class DeathTestTree {
 public:
  explicit DeathTestTree([[maybe_unused]] std::string_view name) {
#ifdef _WIN32
    path_ = std::filesystem::temp_directory_path() / ("vt-death-" + std::string(name));
    std::filesystem::create_directories(path_);
#else
    path_ = tree_.path();
#endif
  }
  ~DeathTestTree() {
#ifdef _WIN32
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
#endif
  }
  DeathTestTree(const DeathTestTree&) = delete;
  DeathTestTree& operator=(const DeathTestTree&) = delete;
  const std::filesystem::path& path() const {
    return path_;
  }

 private:
#ifndef _WIN32
  vt::os::testing::TempTree tree_;
#endif
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

TEST(Reporting, ReleaseNameCarriesTheProductVersion) {
  EXPECT_EQ(RELEASE_NAME, "vt-cef@0.60.1-4601abd5");
  EXPECT_EQ(ReportingOptions{}.release, "vt-cef@0.60.1-4601abd5");
  EXPECT_EQ(ReportingOptions{}.endpoint, REPORTING_ENDPOINT);
}

TEST(ReportingDeathTest, FatalErrorLogsWritesTheReportAndExitsWith101) {
  DeathTestTree tree("fatal-error");
  const auto report = tree.path() / "logs" / "vt_cef_report.log";
  EXPECT_EXIT(
      {
        // A terminal logger: its line reaches standard error before the process ends.
        static_cast<void>(vt::log::detail::exchange_logger_for_testing(
            new vt::log::FilteredLogger(vt::log::TargetFilter(vt::log::LevelFilter::Trace, {}),
                                        vt::log::make_terminal_sink())));
        vt::log::set_max_level(vt::log::LevelFilter::Trace);
        auto guard = init_error_reporting(ReportingOptions{.report_file = report});
        fatal_error("broken invariant: slot taken twice\nsecond line");
      },
      ::testing::ExitedWithCode(FATAL_EXIT_CODE),
      R"(error vt_platform::reporting\] fatal error: broken invariant: slot taken twice)");
  const std::string content = read_file(report);
  EXPECT_NE(content.find("fatal error release=vt-cef@0.60.1-4601abd5"), std::string::npos)
      << content;
  EXPECT_NE(content.find(R"(message="broken invariant: slot taken twice\nsecond line")"),
            std::string::npos)
      << content;
  EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1);
}

TEST(ReportingDeathTest, UncaughtExceptionIsAFatalError) {
  DeathTestTree tree("uncaught-exception");
  const auto report = tree.path() / "report.log";
  EXPECT_EXIT(
      {
        auto guard = init_error_reporting(ReportingOptions{.report_file = report});
        // What an exception escaping a thread or a noexcept function comes to.
        try {
          throw std::runtime_error("escaped");
        } catch (...) {
          std::terminate();
        }
      },
      ::testing::ExitedWithCode(FATAL_EXIT_CODE), "");
  EXPECT_NE(read_file(report).find("uncaught exception: escaped"), std::string::npos);
}

TEST(ReportingDeathTest, WithoutSetupFatalErrorStillEndsWith101) {
  EXPECT_EXIT(fatal_error("early"), ::testing::ExitedWithCode(FATAL_EXIT_CODE), "");
}

TEST(Reporting, ClosedGuardStopsWritingReports) {
  vt::os::testing::TempTree tree;
  auto guard = init_error_reporting(ReportingOptions{.report_file = tree.path() / "r.log"});
  EXPECT_TRUE(guard.is_active());
  ReportingGuard moved = std::move(guard);
  EXPECT_FALSE(guard.is_active());
  moved.close();
  EXPECT_FALSE(moved.is_active());
  moved.close();
}

}  // namespace
}  // namespace vt::platform
