// install_logger changes process-wide state once, so each case runs it in a child process.
#include "log/install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include "log/log.h"
#include "log/logger.h"
#include "log/system_log_sink.h"
#include "log/testing/journal_listener.h"
#include "os/paths.h"
#include "os/tests/temp_tree.h"

namespace vt::log {
namespace {

// The configuration the program installs: a Trace default, a fallback app name that shows up as
// SYSLOG_IDENTIFIER, and the library caps.
LoggerConfig program_config() {
  LoggerConfig config;
  config.level = LevelFilter::Trace;
  config.app_name.fallback = "vantorine Credential Provider (CEF)";
  return with_library_caps(config);
}

// The terminal test puts a pty on standard output, so pointing stdout at /dev/null here makes the
// child take the path for no terminal.
void redirect_stdout_to_null() {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
}

// The death-test regex matches the child's stderr. The second install must print exactly that
// line, and the exit code folds both checks into one: Trace after the first install and Off after
// the second.
TEST(InstallLoggerDeathTest, SecondInstallReportsAndTurnsLoggingOff) {
  EXPECT_EXIT(
      {
        redirect_stdout_to_null();
        install_logger(program_config());
        const bool first_on = max_level() == LevelFilter::Trace;
        install_logger(program_config());
        std::exit(first_on && max_level() == LevelFilter::Off ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^Failed to setup logger\n$");
}

// VT_ROOT roots the journal socket under the temp tree, so the listener binds where the child's
// sink will send. It is set before EXPECT_EXIT so the forked child inherits it.
TEST(InstallLoggerDeathTest, WithoutTerminalRecordsGoToTheSystemLog) {
  vt::os::testing::TempTree tree;
  ASSERT_EQ(::setenv("VT_ROOT", tree.path().c_str(), 1), 0);
  testing::JournalListener journal(vt::os::rooted_path(JOURNAL_SOCKET_PATH));
  ASSERT_TRUE(journal.bound());

  EXPECT_EXIT(
      {
        redirect_stdout_to_null();
        install_logger(program_config());
        VT_DEBUG("vt_cef::window", "debug {}", 1);
        VT_INFO("nghttp2", "library info is dropped");
        VT_WARN("nghttp2", "library warning");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  ::unsetenv("VT_ROOT");

  const auto first = journal.receive();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->at("MESSAGE"), "debug 1");
  EXPECT_EQ(first->at("VT_EVENT_ID"), "0x40000004");
  EXPECT_EQ(first->at("SYSLOG_IDENTIFIER"), "vantorine Credential Provider (CEF)");
  const auto second = journal.receive();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->at("MESSAGE"), "library warning");
  EXPECT_EQ(second->at("VT_EVENT_ID"), "0x80000002");
  // Only the Debug record and the nghttp2 warning arrive, because the nghttp2 Warn cap drops the
  // Info record. The 100 passed to the last receive bounds the wait that shows nothing more was
  // queued.
  EXPECT_FALSE(journal.receive(100).has_value());
}

// No listener is bound in this tree, so the sink reaches no journal; the child must still exit 0
// and write nothing to stderr.
TEST(InstallLoggerDeathTest, SystemLogThatCannotBeReachedDropsEverything) {
  vt::os::testing::TempTree tree;
  ASSERT_EQ(::setenv("VT_ROOT", tree.path().c_str(), 1), 0);
  EXPECT_EXIT(
      {
        redirect_stdout_to_null();
        install_logger(program_config());
        VT_ERROR("vt_cef", "nobody hears this");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  ::unsetenv("VT_ROOT");
}

// openpty failing exits 2 so the test fails rather than passing. The asio Info record is dropped
// by its cap, so stderr must hold exactly one line ending in "vt_cef] cleared 3 entries". flush()
// runs before std::exit.
TEST(InstallLoggerDeathTest, WithTerminalRecordsGoToStandardError) {
  EXPECT_EXIT(
      {
        int controller = -1;
        int terminal = -1;
        if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0)
          std::exit(2);
        ::dup2(terminal, STDOUT_FILENO);
        install_logger(program_config());
        VT_INFO("vt_cef", "cleared {} entries", 3);
        VT_INFO("asio", "library info is dropped");
        flush();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^[^\n]*vt_cef\\] cleared 3 entries\n$");
}

}  // namespace
}  // namespace vt::log
