// Real crashes of a child process and the one report each leaves in the queue folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "os/tests/temp_tree.h"
#include "reporting/report_queue.h"
#include "reporting/report_text.h"
#include "reporting/reporting.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

// Each pending file is read whole and only those that parse are kept, so a foreign file does not
// count. pending() may also drop files from the folder.
std::vector<Report> reports_in(const fs::path& dir) {
  std::vector<Report> reports;
  for (const QueuedReport& queued : ReportQueue(dir).pending()) {
    std::ifstream file(queued.path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (auto report = parse_report(text.str()))
      reports.push_back(std::move(*report));
  }
  return reports;
}

bool has_frame_in(const Report& report, const std::string& module_name) {
  for (const ReportFrame& frame : report.frames) {
    // Only the file name is compared, so the module's directory does not matter. A nonzero offset
    // shows the address was placed inside that module.
    if (fs::path(frame.module).filename() == module_name && frame.offset != 0)
      return true;
  }
  return false;
}

#if defined(_WIN32)
// How the child ended: its exit code (an exception's code when one ended it).
unsigned long run_crasher(const fs::path& dir, const std::string& how) {
  // The paths are quoted so that spaces in them stay in one argument.
  std::wstring command = L"\"" + fs::path(VT_REPORTING_CRASHER).wstring() + L"\" \"" +
                         dir.wstring() + L"\" " + fs::path(how).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    // A child that could not be started gives 0xFFFFFFFF, which no case here expects.
    return 0xFFFFFFFF;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return code;
}

TEST(CrashCapture, AnAccessViolationLeavesOneReportAndAMinidumpWithoutStacks) {
  vt::os::testing::TempTree tree;
  // The child is ended by the exception, so its exit code is that exception's code, and the report
  // must carry the same code.
  EXPECT_EQ(run_crasher(tree.path(), "null"), 0xC0000005UL);
  const auto reports = reports_in(tree.path());
  ASSERT_EQ(reports.size(), 1U);
  const Report& report = reports.front();
  EXPECT_EQ(report.exception_code, 0xC0000005U);
  EXPECT_EQ(report.fault_name, "EXCEPTION_ACCESS_VIOLATION");
  EXPECT_EQ(report.fault_address, 0U);
  EXPECT_EQ(report.platform, "windows");
  EXPECT_EQ(report.process_type, "renderer");
  EXPECT_TRUE(has_frame_in(report, fs::path(VT_REPORTING_CRASHER).filename().string()));
  ASSERT_FALSE(report.minidump.empty());
  // The minidump is named relative to the queue folder, beside the report.
  EXPECT_TRUE(fs::is_regular_file(tree.path() / report.minidump));
}

TEST(CrashCapture, InternalErrorsAreQueuedAsFatalReports) {
  for (const char* how : {"terminate", "fatal"}) {
    SCOPED_TRACE(how);
    vt::os::testing::TempTree tree;
    // Both ways end through fatal_error, so the child exits with FATAL_EXIT_CODE.
    EXPECT_EQ(run_crasher(tree.path(), how), static_cast<unsigned long>(FATAL_EXIT_CODE));
    const auto reports = reports_in(tree.path());
    ASSERT_EQ(reports.size(), 1U);
    ASSERT_TRUE(reports.front().message);
  }
}
#else
// The sanitizers of the asan preset take fatal signals for themselves; here they are ours.
void let_our_handler_take_faults() {
  const char* options = std::getenv("ASAN_OPTIONS");
  // The flag is appended, so any options already set stay in place.
  const std::string ours = std::string(options ? options : "") + ":allow_user_segv_handler=1";
  ::setenv("ASAN_OPTIONS", ours.c_str(), 1);
}

// How the child ended: the signal that killed it, or 1000 + its exit code. With `kill_with`,
// `before_kill` runs once the child is ready.
int run_crasher(const fs::path& dir, const std::string& how, int kill_with = 0,
                const std::function<void()>& before_kill = {}) {
  // This static initializer runs once, before the first spawn. Passing environ below hands the
  // changed ASAN_OPTIONS to every child.
  static const bool prepared = (let_our_handler_take_faults(), true);
  (void)prepared;
  int out[2];
  if (::pipe(out) != 0)
    return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout goes into the pipe, which the parent reads to learn that the child is
  // ready.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string program = VT_REPORTING_CRASHER;
  std::string dir_text = dir.string();
  std::string how_text = how;
  char* argv[] = {program.data(), dir_text.data(), how_text.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return -1;
  }
  if (kill_with != 0) {
    char ready[8] = {};
    (void)::read(out[0], ready, sizeof ready);
    if (before_kill)
      before_kill();
    ::kill(pid, kill_with);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(out[0]);
  // The 1000 offset keeps exit codes apart from signal numbers: exit code 101 gives 1101.
  return WIFSIGNALED(status) ? WTERMSIG(status) : 1000 + WEXITSTATUS(status);
}

TEST(CrashCapture, EachCrashLeavesExactlyOneReportAndTheProcessDiesAsItWould) {
  struct Case {
    const char* how;
    int kill_with;
    int ended;  // signal, or 1000 + exit code
    int signal_in_report;
    const char* name;
    bool frame_in_crasher;
  };
  // "null" and "abort" crash the child itself, while "wait" is killed from here. Only the crashes
  // the child makes itself must show a frame in the crasher's own file.
  const std::vector<Case> cases = {
      {"null", 0, SIGSEGV, SIGSEGV, "SIGSEGV", true},
      {"abort", 0, SIGABRT, SIGABRT, "SIGABRT", true},
      {"wait", SIGSEGV, SIGSEGV, SIGSEGV, "SIGSEGV", false},
      {"wait", SIGABRT, SIGABRT, SIGABRT, "SIGABRT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.kill_with));
    vt::os::testing::TempTree tree;
    EXPECT_EQ(run_crasher(tree.path(), c.how, c.kill_with), c.ended);
    const auto reports = reports_in(tree.path());
    ASSERT_EQ(reports.size(), 1U);
    const Report& report = reports.front();
    EXPECT_EQ(report.signal, c.signal_in_report);
    EXPECT_EQ(report.fault_name, c.name);
    EXPECT_EQ(report.release, RELEASE_NAME);
    EXPECT_EQ(report.process_type, "renderer");
    EXPECT_EQ(report.platform, "linux");
    EXPECT_EQ(report.build_id.size(), 40U) << "a GNU build id, as hex";
    EXPECT_FALSE(report.frames.empty());
    if (c.frame_in_crasher) {
      EXPECT_TRUE(has_frame_in(report, fs::path(VT_REPORTING_CRASHER).filename().string()));
    }
    if (std::string(c.how) == "null") {
      EXPECT_EQ(report.fault_address, 0U);
    }
  }
}

// The folder the handler opened at start is where the report goes, whatever its name leads to
// by the time of the crash.
TEST(CrashCapture, AFolderSwappedForALinkAfterStartIsNotFollowed) {
  vt::os::testing::TempTree tree;
  const fs::path reports = tree.path() / "reports";
  const fs::path moved = tree.path() / "moved";
  const fs::path elsewhere = tree.path() / "elsewhere";
  fs::create_directories(reports);
  fs::create_directories(elsewhere);
  // Once the child is ready, its opened folder is renamed and the old name made a link to another
  // folder; only then does the child crash.
  EXPECT_EQ(run_crasher(reports, "wait", SIGSEGV,
                        [&] {
                          fs::rename(reports, moved);
                          fs::create_directory_symlink(elsewhere, reports);
                        }),
            SIGSEGV);
  // An empty "elsewhere" shows the handler did not follow the link, and the one report is found
  // under the folder's new name.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  const auto written = reports_in(moved);
  ASSERT_EQ(written.size(), 1U);
  EXPECT_EQ(written.front().signal, SIGSEGV);
}

TEST(CrashCapture, InternalErrorsAreQueuedAsFatalReports) {
  for (const char* how : {"terminate", "fatal"}) {
    SCOPED_TRACE(how);
    vt::os::testing::TempTree tree;
    // 1000 + FATAL_EXIT_CODE, that is 1101.
    EXPECT_EQ(run_crasher(tree.path(), how), 1000 + FATAL_EXIT_CODE);
    const auto reports = reports_in(tree.path());
    ASSERT_EQ(reports.size(), 1U);
    ASSERT_TRUE(reports.front().message);
    // The "terminate" message has on_terminate's form, "uncaught exception: " followed by the
    // exception's what().
    EXPECT_EQ(*reports.front().message, std::string(how) == "fatal"
                                            ? "lock order violated"
                                            : "uncaught exception: nobody caught this");
  }
}
#endif

}  // namespace
}  // namespace vt::platform
