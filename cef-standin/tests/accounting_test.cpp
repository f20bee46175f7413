#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <cstdlib>
#include <string>

#include "fixture.h"

namespace vt::standin::testing {
namespace {

using Accounting = FrameworkTest;

TEST_F(Accounting, ShutdownReportsAnObjectTheHostStillHolds) {
  start();
  cef_command_line_t* kept = cef_command_line_get_global();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->is_read_only(kept), 1);
  cef_shutdown();

  // One line per object the host held at shutdown; the "1 reference)" check shows the host's count
  // is in the text.
  const auto report = last_shutdown_report();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_NE(report[0].find("cef_command_line_t"), std::string::npos) << report[0];
  EXPECT_NE(report[0].find("1 reference)"), std::string::npos) << report[0];
  const auto held = host_held_objects();
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].kind, "cef_command_line_t");
  EXPECT_EQ(held[0].host_refs, 1);

  // Letting go after cef_shutdown is itself a fault; the test tidies up as a new process.
  begin_process();
  // This release is the host's last counted reference, so both lists are expected empty
  // afterwards.
  kept->base.release(&kept->base);
  EXPECT_TRUE(host_held_objects().empty());
  EXPECT_TRUE(live_objects().empty());
}

TEST_F(Accounting, ObjectsFromOutsideTheContextAreNotShutdownLeaks) {
  // Made before the framework started: held at exit, it is reported then, not at cef_shutdown.
  cef_command_line_t* line = cef_command_line_create();
  start();
  cef_shutdown();
  // The line predates start(), so it is left out of the shutdown report though the host still
  // holds it.
  EXPECT_TRUE(last_shutdown_report().empty());
  EXPECT_EQ(host_held_objects().size(), 1u);
  begin_process();
  line->base.release(&line->base);
}

TEST_F(Accounting, AnyCallAfterShutdownIsAFault) {
  cef_command_line_t* line = cef_command_line_create();
  start();
  cef_shutdown();
  // Each of these three calls after cef_shutdown is expected to add exactly one fault, in call
  // order; post also returns 0, refusing the task.
  line->base.release(&line->base);
  cef_string_t text{};
  cef_string_utf8_to_utf16("x", 1, &text);
  EXPECT_EQ(post(TID_UI, [] {}), 0);
  const auto seen = faults();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].starts_with("call on cef_command_line_t #")) << seen[0];
  EXPECT_TRUE(seen[0].ends_with(" after cef_shutdown")) << seen[0];
  EXPECT_EQ(seen[1], "cef_string_utf8_to_utf16 called after cef_shutdown");
  EXPECT_EQ(seen[2], "cef_post_delayed_task called after cef_shutdown");
  reset_records();
}

TEST_F(Accounting, ReferencesCountedThroughTheCSlots) {
  cef_command_line_t* line = cef_command_line_create();
  cef_base_ref_counted_t* base = &line->base;
  // A fresh object starts with one reference, the host's; no start() is needed to create or count
  // it.
  EXPECT_EQ(base->has_one_ref(base), 1);
  base->add_ref(base);
  EXPECT_EQ(base->has_one_ref(base), 0);
  EXPECT_EQ(base->has_at_least_one_ref(base), 1);
  ASSERT_EQ(host_held_objects().size(), 1u);
  EXPECT_EQ(host_held_objects()[0].host_refs, 2);
  // release answers 0 while references remain (2 to 1) and 1 when the last goes (1 to 0), after
  // which nothing is live.
  EXPECT_EQ(base->release(base), 0);
  EXPECT_EQ(base->release(base), 1);
  EXPECT_TRUE(live_objects().empty());
}

TEST_F(Accounting, OverReleaseIsAFault) {
  start();
  cef_command_line_t* line = cef_command_line_get_global();
  // Drops the reference get_global handed over; the answer is 0 because the framework's own
  // reference remains.
  EXPECT_EQ(line->base.release(&line->base), 0);
  // The framework still holds its own reference, so the object is alive to notice.
  EXPECT_EQ(line->base.release(&line->base), 0);
  // The second release finds the host's count already at zero, which gives exactly one fault.
  ASSERT_EQ(faults().size(), 1u);
  EXPECT_NE(faults()[0].find("released more often"), std::string::npos) << faults()[0];
  reset_records();
}

#ifndef _WIN32
// The probe runs through a POSIX shell (environment prefix, quoting, exit status).
std::string probe_command(const char* mode, const char* leak_exit) {
  std::string command;
  if (leak_exit != nullptr) {
    // The variable is only set when a code is given, so the probe's default behaviour can be
    // tested with nullptr.
    command += std::string("VT_STANDIN_LEAK_EXIT=") + leak_exit + " ";
  }
  // STANDIN_LEAK_PROBE joins the quote literals as a string literal, giving e.g.
  // "VT_STANDIN_LEAK_EXIT=7 '<probe>' leak 2>/dev/null"; stderr is discarded.
  return command + "'" STANDIN_LEAK_PROBE "' " + mode + " 2>/dev/null";
}

int exit_code_of(const std::string& command) {
  const int status = std::system(command.c_str());
  // -1 stands for a shell that did not exit normally, e.g. one killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LeakExit, ProcessExitsWithTheChosenCodeOnlyWhenSomethingLeaked) {
  // The chosen code appears only when something leaked or faulted; a clean run exits 0, and so
  // does a leak with no code chosen.
  EXPECT_EQ(exit_code_of(probe_command("leak", "7")), 7);
  EXPECT_EQ(exit_code_of(probe_command("leak-until-exit", "7")), 7);
  EXPECT_EQ(exit_code_of(probe_command("fault", "9")), 9);
  EXPECT_EQ(exit_code_of(probe_command("clean", "7")), 0);
  EXPECT_EQ(exit_code_of(probe_command("leak", nullptr)), 0);
}

TEST(LeakExit, AnEscapeFailsTheProcessLikeALeak) {
  // The page script's "print" step is expected to count as an escape and exit with the code, while
  // ctrl+c does not.
  EXPECT_EQ(exit_code_of("VT_STANDIN_SCRIPT='print; close-window' " + probe_command("page", "7")),
            7);
  EXPECT_EQ(
      exit_code_of("VT_STANDIN_SCRIPT='key ctrl+c; close-window' " + probe_command("page", "7")),
      0);
}

#endif

}  // namespace
}  // namespace vt::standin::testing
