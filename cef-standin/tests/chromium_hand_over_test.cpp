// The chromium engine's stubs of xdg-settings and xdg-open, run as Chromium runs them (the
// launch's environment, its PATH first), and the watch of the log they write: they answer what
// Chromium asks without a dialog and log each hand-over to the operating system, whatever the
// private directory's path holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "chromium/chromium_hand_over_watch.h"
#include "chromium/chromium_launch.h"

namespace vt::standin {
namespace {

namespace fs = std::filesystem;

// What `command` writes to standard output, run by /bin/sh with exactly `env`.
std::string run(const std::string& command, const std::vector<std::string>& env) {
  int out[2];
  if (::pipe(out) != 0) {
    return "pipe failed";
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::vector<char*> envp;
    for (const auto& entry : env) {
      envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    ::execve(argv[0], const_cast<char* const*>(argv), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return text;
}

// The lines the watch handed over, from its thread.
struct SeenLines {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> lines;

  // Waits for `count` lines; the limit only keeps a broken watch from hanging the test.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(30), [&] { return lines.size() >= count; });
    return lines;
  }
};

TEST(ChromiumHandOver, StubsAnswerChromiumAndLogEachHandOver) {
  // A temporary directory whose path a shell script must quote.
  const fs::path temp =
      fs::temp_directory_path() / ("vt-hand-over it's $HOME `x` " + std::to_string(::getpid()));
  fs::create_directories(temp);
  const char* saved_tmpdir = std::getenv("TMPDIR");
  const std::string saved = saved_tmpdir != nullptr ? saved_tmpdir : "";
  ::setenv("TMPDIR", temp.c_str(), 1);
  {
    auto launch = ChromiumLaunch::prepare(nullptr);
    ASSERT_TRUE(launch) << launch.error();
    ASSERT_TRUE(launch->hand_over_log().string().starts_with(temp.string()));
    SeenLines seen;
    auto watch = HandOverWatch::start(launch->hand_over_log(), [&](std::string line) {
      std::lock_guard lock(seen.mutex);
      seen.lines.push_back(std::move(line));
      seen.arrived.notify_all();
    });
    ASSERT_TRUE(watch) << watch.error();

    struct Row {
      std::string command;
      std::string answer;  // what Chromium reads from the stub
    };
    const Row rows[] = {
        // Chromium about to hand a mailto: URL over: it is told it handles the scheme itself.
        {"xdg-settings check default-url-scheme-handler mailto chromium.desktop", "yes\n"},
        // The name of the handler, for a dialog: not a hand-over.
        {"xdg-settings get default-url-scheme-handler mailto chromium.desktop", ""},
        // The default-browser check at start: not a hand-over.
        {"xdg-settings check default-web-browser chromium.desktop", "yes\n"},
        {"xdg-open 'ms-settings:network?a=1&b=2 c'", ""},
    };
    for (const Row& row : rows) {
      EXPECT_EQ(run(row.command, launch->env()), row.answer) << row.command;
    }
    EXPECT_EQ(seen.wait_for(2),
              (std::vector<std::string>{"check mailto", "open ms-settings:network?a=1&b=2 c"}));
    (*watch).reset();  // reads what is left as it stops
    EXPECT_EQ(seen.lines.size(), 2u);
  }
  if (saved_tmpdir != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  std::error_code error;
  EXPECT_TRUE(fs::is_empty(temp, error)) << "the launch left its private directory";
  fs::remove_all(temp, error);
}

}  // namespace
}  // namespace vt::standin
