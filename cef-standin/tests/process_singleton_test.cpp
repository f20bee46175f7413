// The process singleton across real processes (the probe: singleton_probe.cpp): a second
// launch on a running app's cache root hands its launch over and exits early, and the root is
// free again once the app has ended, however it ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "include/internal/cef_types.h"

extern char** environ;

namespace vt::standin::testing {
namespace {

namespace fs = std::filesystem;

// A running probe: its standard input and output are pipes, its standard error a file.
// Destroying it kills and reaps what is still running.
class Probe {
 public:
  Probe(std::vector<std::string> arguments, const fs::path& directory, const fs::path& errors) {
    int input[2];
    int output[2];
    EXPECT_EQ(::pipe2(input, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    arguments.insert(arguments.begin(), STANDIN_SINGLETON_PROBE);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment{"VT_STANDIN_LEAK_EXIT=7"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!std::string_view(*entry).starts_with("VT_STANDIN_")) {
        environment.emplace_back(*entry);
      }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    EXPECT_EQ(
        ::posix_spawn(&pid_, STANDIN_SINGLETON_PROBE, &actions, nullptr, argv.data(), envp.data()),
        0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    output_ = ::fdopen(output[0], "r");
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  ~Probe() {
    if (pid_ > 0) {
      kill();
    }
    close_input();
    std::fclose(output_);
  }

  // The next line it wrote (waiting for it); "" once it has ended.
  std::string next_line() {
    char* line = nullptr;
    std::size_t capacity = 0;
    const ssize_t size = ::getline(&line, &capacity, output_);
    std::string out = size > 0 ? std::string(line, static_cast<std::size_t>(size) - 1) : "";
    std::free(line);
    return out;
  }

  // End of input: a holder shuts the framework down and exits.
  void close_input() {
    if (input_ >= 0) {
      ::close(input_);
      input_ = -1;
    }
  }

  // Its exit code once it has ended; -1 for a signal.
  int wait() {
    int status = 0;
    EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void kill() {
    ::kill(pid_, SIGKILL);
    wait();
  }

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  FILE* output_ = nullptr;
};

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProcessSingleton : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    base_ = fs::temp_directory_path() /
            ("vt-standin-singleton-" + std::to_string(::getpid()) + "-" + test->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "elsewhere");
    root_ = base_ / "wcp-cache";
  }
  void TearDown() override { fs::remove_all(base_); }

  // A holder on `where` that has initialised (its line read).
  std::unique_ptr<Probe> hold(const std::string& where, const std::string& answer = "handled") {
    auto probe = std::make_unique<Probe>(
        std::vector<std::string>{where, "hold", answer, "--probe-mark=first"}, base_,
        base_ / "holder.err");
    EXPECT_EQ(probe->next_line(), "initialized 1 0");
    return probe;
  }

  // A second launch on `where` from `directory`, to its end: its initialised line.
  std::string launch_once(const std::string& where, const std::string& mark,
                          const fs::path& directory) {
    Probe probe({where, "once", "--probe-mark=" + mark}, directory, base_ / "once.err");
    std::string line = probe.next_line();
    EXPECT_EQ(probe.wait(), 0) << read_text(base_ / "once.err");
    return line;
  }

  std::string root_at(const fs::path& folder) const { return "root:" + folder.string(); }

  fs::path base_;
  fs::path root_;
};

TEST_F(ProcessSingleton, ASecondLaunchOnTheSameFolderHandsOverAndExitsEarly) {
  fs::create_directories(root_);
  fs::create_directory_symlink(root_, base_ / "link");
  const fs::path elsewhere = fs::canonical(base_ / "elsewhere");
  struct Spelling {
    std::string where;
    std::string mark;
  };
  const Spelling spellings[] = {
      {root_at(root_), "same-text"},
      {root_at(root_ / "."), "dot"},
      {root_at(root_) + "/", "trailing-separator"},
      {root_at(base_ / "link"), "symbolic-link"},
      {root_at(base_ / "elsewhere" / ".." / "wcp-cache"), "dot-dot"},
  };
  auto holder = hold(root_at(root_));
  for (const Spelling& spelling : spellings) {
    SCOPED_TRACE(spelling.mark);
    // The early exit, and the reason for it (else no relaunch is coming).
    ASSERT_EQ(launch_once(spelling.where, spelling.mark, elsewhere),
              "initialized 0 " + std::to_string(CEF_RESULT_CODE_NORMAL_EXIT_PROCESS_NOTIFIED));
    // The holder's handler heard the second launch's command line and directory.
    EXPECT_EQ(holder->next_line(), "relaunch " + spelling.mark + " " + elsewhere.string());
  }
  holder->close_input();
  EXPECT_EQ(holder->wait(), 0) << read_text(base_ / "holder.err");
}

TEST_F(ProcessSingleton, ARelaunchTheHostDoesNotHandleIsAnEscape) {
  for (const std::string answer : {"declined", "none"}) {
    SCOPED_TRACE(answer);
    auto holder = hold(root_at(root_), answer);
    ASSERT_EQ(launch_once(root_at(root_), "second", base_), "initialized 0 24");
    if (answer == "declined") {
      EXPECT_EQ(holder->next_line(), "relaunch second " + fs::canonical(base_).string());
    }
    holder->close_input();
    // Once the holder has run the relaunch: a new default-styled window, with VT_STANDIN_LEAK_EXIT.
    EXPECT_EQ(holder->next_line(), "");
    EXPECT_EQ(holder->wait(), 7);
    EXPECT_NE(
        read_text(base_ / "holder.err").find("vt-standin: escape: relaunch window (relaunch)"),
        std::string::npos)
        << read_text(base_ / "holder.err");
  }
}

TEST_F(ProcessSingleton, TheFolderIsFreeAgainOnceItsHolderHasEnded) {
  struct Ending {
    const char* name;
    bool killed;
  };
  for (const Ending ending : {Ending{"shut down", false}, Ending{"SIGKILL", true}}) {
    SCOPED_TRACE(ending.name);
    auto holder = hold(root_at(root_));
    if (ending.killed) {
      holder->kill();
    } else {
      holder->close_input();
      EXPECT_EQ(holder->wait(), 0) << read_text(base_ / "holder.err");
    }
    EXPECT_EQ(launch_once(root_at(root_), "next", base_), "initialized 1 0");
  }
}

TEST_F(ProcessSingleton, OnlyTheSameFolderMeets) {
  struct Case {
    const char* name;
    std::string holder;
    std::string second;
    std::string initialized;
  };
  const std::string other = root_at(base_ / "other-cache");
  const std::string cache_only = "cache:" + root_.string();
  const Case cases[] = {
      {"another root", root_at(root_), other, "initialized 1 0"},
      {"no root on either side", "none", "none", "initialized 1 0"},
      {"no root beside a root", root_at(root_), "none", "initialized 1 0"},
      // An empty root_cache_path defaults to cache_path.
      {"cache_path alone, same folder", root_at(root_), cache_only, "initialized 0 24"},
      {"cache_path alone holds", cache_only, root_at(root_), "initialized 0 24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto holder = hold(c.holder);
    ASSERT_EQ(launch_once(c.second, "second", base_), c.initialized);
    if (c.initialized == "initialized 0 24") {
      EXPECT_EQ(holder->next_line(), "relaunch second " + fs::canonical(base_).string());
    }
    holder->close_input();
    EXPECT_EQ(holder->wait(), 0) << read_text(base_ / "holder.err");
  }
}

TEST_F(ProcessSingleton, ARelativeRootIsAFault) {
  Probe probe({"root:relative/wcp-cache", "once"}, base_, base_ / "once.err");
  EXPECT_EQ(probe.next_line(), "initialized 0 " + std::to_string(CEF_RESULT_CODE_PROFILE_IN_USE));
  EXPECT_EQ(probe.wait(), 7);
  EXPECT_NE(read_text(base_ / "once.err").find("is not an absolute path"), std::string::npos);
  EXPECT_FALSE(fs::exists(base_ / "relative"));
}

}  // namespace
}  // namespace vt::standin::testing
