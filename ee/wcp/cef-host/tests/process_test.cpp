// vt_cef as a process: what a console user and the framework's sub-process launcher see.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "log/testing/journal_listener.h"
#include "test_root.h"

namespace {

struct Finished {
  int exit_code = -1;
  std::string terminal_output;
};

// Runs vt_cef with `arguments` (and `sub_process_exit_code` as what the framework ends a
// sub-process with) on a pseudo-terminal (so it logs to the terminal) and collects everything
// it writes there until it exits.
Finished run_on_terminal(const std::vector<std::string>& arguments,
                         const char* sub_process_exit_code = "0") {
  vt::cef_host::testing::test_root();
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::setenv("VT_STANDIN_SUB_PROCESS_EXIT_CODE", sub_process_exit_code, 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(VT_CEF_PATH));
    for (const auto& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(VT_CEF_PATH, argv.data());
    ::_exit(127);
  }
  Finished finished;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n > 0) {
      finished.terminal_output.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has gone
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(terminal);
  finished.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return finished;
}

std::size_t occurrences(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

TEST(Process, WithoutArgumentsLogsOneErrorLineAndExitsZero) {
  const Finished finished = run_on_terminal({});
  EXPECT_EQ(finished.exit_code, 0);
  EXPECT_EQ(occurrences(finished.terminal_output, "missing --result-pipe argument"), 1u)
      << finished.terminal_output;
}

TEST(Process, SubProcessExitsZeroWithoutTouchingTheCacheRoot) {
  const auto cache_root = vt::cef_host::testing::test_root().root / "var/cache/vantorine/wcp-cache";
  std::filesystem::remove_all(cache_root);

  const Finished finished = run_on_terminal({"--type=renderer", "--result-pipe", "1"});

  EXPECT_EQ(finished.exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(cache_root));
  EXPECT_EQ(finished.terminal_output.find("missing --result-pipe"), std::string::npos);
}

// vt_cef started with the number of a descriptor it was never given, logging to the journal as
// it does without a terminal. The host's own descriptors (its log socket first) must not pass
// for the result pipe: the number is judged before the host opens any.
TEST(Process, ResultPipeNumberNeverInheritedIsRefusedBeforeTheHostOpensItsOwn) {
  const auto& root = vt::cef_host::testing::test_root();
  const auto cache_root = root.root / "var/cache/vantorine/wcp-cache";
  std::filesystem::remove_all(cache_root);
  vt::log::testing::JournalListener journal(root.root / "run/systemd/journal/socket");
  ASSERT_TRUE(journal.bound());

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close_range(3, ~0U, 0);
    ::execl(VT_CEF_PATH, VT_CEF_PATH, "--result-pipe", "3", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Everything the host sent is queued by now: read it without waiting.
  std::vector<std::string> messages;
  while (const auto raw = journal.receive_raw(0)) {
    const auto fields = vt::log::testing::decode_native(*raw);
    ASSERT_TRUE(fields.has_value()) << "not a journal record: " << raw->size() << " bytes";
    messages.push_back(fields->at("MESSAGE"));
  }
  EXPECT_EQ(messages,
            std::vector<std::string>{"unusable --result-pipe handle 3: not an open handle"});
  EXPECT_FALSE(std::filesystem::exists(cache_root));
}

TEST(Process, SubProcessEndsWithTheFrameworksExitCode) {
  EXPECT_EQ(run_on_terminal({"--type=gpu-process"}, "36").exit_code, 36);
}

}  // namespace
