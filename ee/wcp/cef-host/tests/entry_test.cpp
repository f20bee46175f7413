// The entry routine in-process over the framework stand-in: the order of start-up and shutdown
// and what each role and each refusal leaves behind.
#include "entry.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <standin/control.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app.h"
#include "browser_process_handler.h"
#include "cef_util/cef_handler.h"
#include "log/testing/log_capture.h"
#include "result_frame/frame_reader.h"
#include "startup/host_paths.h"
#include "test_root.h"

namespace vt::cef_host {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vt::log::Level;

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::test_root();
    std::filesystem::remove_all(cache_root_dir());
    vt::standin::reset_records();
  }

  void TearDown() override {
    EXPECT_THAT(vt::standin::host_held_objects(), IsEmpty());
    EXPECT_THAT(vt::standin::held_host_references(), IsEmpty());
    EXPECT_THAT(vt::standin::faults(), IsEmpty());
    EXPECT_EQ(CefHandler<SignInApp>::live_count(), 0);
    EXPECT_EQ(CefHandler<SignInBrowserProcessHandler>::live_count(), 0);
    EXPECT_EQ(CefHandler<StartSignInTask>::live_count(), 0);
  }

  static int run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/opt/vantorine/vt_cef");
    return run_host(arguments, RunOptions{.install_logger = false});
  }

  vt::log::testing::LogCapture log_;
};

TEST_F(EntryTest, WithoutArgumentsRefusesBeforeTouchingTheCacheOrTheFramework) {
  EXPECT_EQ(run({}), 0);

  EXPECT_EQ(log_.count(Level::Error, "vt_cef", "missing --result-pipe argument"), 1u);
  EXPECT_THAT(vt::standin::call_log(),
              ElementsAre("cef_api_hash", "cef_command_line_create", "cef_execute_process"));
  EXPECT_FALSE(std::filesystem::exists(cache_root_dir()));
}

TEST_F(EntryTest, TypeSwitchMakesASubProcessThatIgnoresTheLaunchValues) {
  vt::standin::set_sub_process_exit_code(7);

  // The sub-process ends with the framework's exit code for it.
  EXPECT_EQ(run({"--type=renderer", "--result-pipe", "5"}), 7);

  const auto calls = vt::standin::execute_process_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].had_application);
  EXPECT_EQ(calls[0].process_type, "renderer");
  EXPECT_EQ(vt::standin::api_hash_version(), 15101);
  EXPECT_EQ(vt::standin::call_count("cef_initialize"), 0u);
  EXPECT_TRUE(log_.find("missing --result-pipe").empty());
  EXPECT_FALSE(std::filesystem::exists(cache_root_dir()));
}

TEST_F(EntryTest, FailedInitializeSkipsTheLoopAndShutdown) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  vt::standin::fail_next_initialize();

  run({"--result-pipe", std::to_string(fds[1])});

  EXPECT_EQ(log_.count(Level::Error, "vt_cef", "CefInitialize failed"), 1u);
  EXPECT_EQ(vt::standin::call_count("cef_initialize"), 1u);
  EXPECT_EQ(vt::standin::call_count("cef_run_message_loop"), 0u);
  EXPECT_EQ(vt::standin::call_count("cef_shutdown"), 0u);
  ::close(fds[0]);
  ::close(fds[1]);
}

// Handles that cannot carry what the host does with them stop it before anything else runs: no
// cleanup, no framework, nothing written anywhere.
TEST_F(EntryTest, UnusableHandlesAreRefusedBeforeAnythingRuns) {
  int result[2];
  int control[2];
  ASSERT_EQ(::pipe2(result, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(control, O_CLOEXEC), 0);
  const int file = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int closed[2];
  ASSERT_EQ(::pipe2(closed, O_CLOEXEC), 0);
  ::close(closed[0]);
  ::close(closed[1]);
  const auto number = [](int fd) { return std::to_string(fd); };
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--result-pipe", number(closed[1])},
       "unusable --result-pipe handle " + number(closed[1]) + ": not an open handle"},
      {{"--result-pipe", number(file)},
       "unusable --result-pipe handle " + number(file) + ": not a pipe"},
      {{"--result-pipe", "1"}, "unusable --result-pipe handle 1: a standard stream"},
      {{"--result-pipe", number(result[0])},
       "unusable --result-pipe handle " + number(result[0]) + ": not open for writing"},
      {{"--result-pipe", number(result[1]), "--cancel-pipe", number(file)},
       "unusable --cancel-pipe handle " + number(file) + ": not a pipe"},
      {{"--result-pipe", number(result[1]), "--cancel-pipe", number(control[1])},
       "unusable --cancel-pipe handle " + number(control[1]) + ": not open for reading"},
  };
  for (const Case& c : cases) {
    vt::standin::reset_records();
    vt::log::testing::LogCapture log;
    EXPECT_EQ(run(c.args), 0);
    EXPECT_EQ(log.count(Level::Error, "vt_cef", c.error), 1u) << c.error;
    EXPECT_EQ(vt::standin::call_count("cef_initialize"), 0u) << c.error;
    EXPECT_FALSE(std::filesystem::exists(cache_root_dir())) << c.error;
  }
  // Nothing reached the pipes, and the host closed none of them.
  ::close(result[1]);
  char byte = 0;
  EXPECT_EQ(::read(result[0], &byte, 1), 0);
  for (const int fd : {result[0], control[0], control[1], file})
    ::close(fd);
}

// The control pipe given as the result pipe, under its number or another: the credential
// provider waits on that pipe, and it can carry a frame, so the refusal goes out on it.
TEST_F(EntryTest, ControlPipeThatIsTheResultPipeGetsTheRefusalAsTheFrame) {
  enum class Control { same_number, a_copy, read_end };
  struct Case {
    Control control;
    std::string fault;
  };
  const Case cases[] = {{Control::same_number, "the same as --result-pipe"},
                        {Control::a_copy, "the same pipe as --result-pipe"},
                        {Control::read_end, "the same pipe as --result-pipe"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.control));
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const int copy = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 0);
    const int control = c.control == Control::same_number ? ends[1]
                        : c.control == Control::a_copy    ? copy
                                                          : ends[0];
    const std::string text =
        "unusable --cancel-pipe handle " + std::to_string(control) + ": " + c.fault;
    vt::standin::reset_records();
    vt::log::testing::LogCapture log;

    EXPECT_EQ(
        run({"--result-pipe", std::to_string(ends[1]), "--cancel-pipe", std::to_string(control)}),
        0);

    EXPECT_EQ(log.count(Level::Error, "vt_cef", text), 1u);
    EXPECT_EQ(vt::standin::call_count("cef_initialize"), 0u);
    EXPECT_FALSE(std::filesystem::exists(cache_root_dir()));
    // The host wrote the one frame and closed the result pipe; the copy is the test's.
    ::close(copy);
    const auto outcome = vt::platform::read_frame(static_cast<vt::os::NativeHandle>(ends[0]));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, vt::platform::Outcome::error(text));
    char extra = 0;
    EXPECT_EQ(::read(ends[0], &extra, 1), 0);
    ::close(ends[0]);
  }
}

// Where the framework reads the process command line itself, a hint such as this would start
// its renderers through a command of the hint's choosing: the framework is never called.
TEST_F(EntryTest, ValueThatWouldReachTheFrameworkAsASwitchEndsTheLaunch) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);

  EXPECT_EQ(
      run_host({"/opt/vantorine/vt_cef", "--result-pipe", std::to_string(fds[1]), "--login-hint",
                "--renderer-cmd-prefix=/tmp/x"},
               RunOptions{.install_logger = false, .framework_reads_process_command_line = true}),
      0);

  const std::string text = switch_value_refused_text("--login-hint");
  EXPECT_EQ(text, "--login-hint value refused: the browser would take it for a switch");
  EXPECT_EQ(log_.count(Level::Error, "vt_cef", text), 1u);
  // Written through the result slot, as every outcome: with the one outcome line.
  EXPECT_EQ(log_.count(Level::Info, "vt_cef", "the sign-in failed: " + text), 1u);
  EXPECT_THAT(vt::standin::call_log(), ElementsAre("cef_api_hash", "cef_command_line_create"));
  EXPECT_FALSE(std::filesystem::exists(cache_root_dir()));
  const auto outcome = vt::platform::read_frame(static_cast<vt::os::NativeHandle>(fds[0]));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, vt::platform::Outcome::error(text));
  char extra = 0;
  EXPECT_EQ(::read(fds[0], &extra, 1), 0);
  ::close(fds[0]);
}

TEST_F(EntryTest, UnreachableDaemonEndsTheRunWithOneErrorFrame) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  std::filesystem::create_directories(cache_root_dir() / "Default");
  std::filesystem::create_directories(cache_root_dir().parent_path() / "outside");

  run({"--result-pipe", std::to_string(fds[1]), "--login-hint", "alice@example.com"});

  EXPECT_THAT(vt::standin::call_log(),
              ElementsAre("cef_api_hash", "cef_command_line_create", "cef_execute_process",
                          "cef_initialize", "cef_run_message_loop", "cef_quit_message_loop",
                          "cef_shutdown"));
  EXPECT_TRUE(log_.contains(
      Level::Info, "vt_cef",
      "cleared 1 entries of browser state in " + cache_root_dir().string() + ", kept 0 in use"));
  EXPECT_TRUE(log_.contains(Level::Info, "vt_cef::app",
                            "starting interactive auth with login hint alice@example.com"));
  const std::string socket = testing::test_root().daemon_socket.string();
  EXPECT_TRUE(log_.contains(
      Level::Error, "vt_cef::app",
      "sys_auth_start_async failed: socket not found (daemon endpoint " + socket + ")"));
  // Where the endpoint came from, said once at the start; the outcome told at the end.
  EXPECT_TRUE(log_.contains(
      Level::Info, "vt_cef",
      "vt_cef " + std::string(PRODUCT_VERSION) + " starting, pid " + std::to_string(::getpid()) +
          "; daemon endpoint " + socket + " from the configuration file " +
          (testing::test_root().root / "etc/vantorine/config.json").string()));
  EXPECT_TRUE(log_.contains(Level::Info, "vt_cef", "the sign-in failed: socket not found"));
  EXPECT_TRUE(std::filesystem::is_empty(cache_root_dir()));

  // The host closed its end: one frame, then end of file.
  const auto outcome = vt::platform::read_frame(static_cast<vt::os::NativeHandle>(fds[0]));
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, vt::platform::Outcome::error("socket not found"));
  char extra = 0;
  EXPECT_EQ(::read(fds[0], &extra, 1), 0);
  ::close(fds[0]);

  const auto settings = vt::standin::recorded_settings();
  ASSERT_TRUE(settings.has_value());
  // A folder of this run's own in the cache root, gone with the run.
  const std::filesystem::path folder(settings->root_cache_path);
  EXPECT_EQ(folder.parent_path(), cache_root_dir());
  EXPECT_TRUE(folder.filename().string().starts_with("run-"));
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace vt::cef_host
