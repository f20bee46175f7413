// The simulator as a process, against a fake host that writes whatever a case needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// POSIX has no header that declares `environ`; it is passed to posix_spawn so the simulator runs
// with the test's own environment.
extern char** environ;

namespace vt::credprov_sim {
namespace {

// What one run left behind: `exit_code` stays -1 until finish() fills it in, and `out` and `err`
// hold everything the simulator wrote to stdout and stderr.
struct Finished {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// One run of vt-credprov-sim with the fake host, its output captured.
class SimRun {
 public:
  // The simulator is always pointed at the fake host, and the case's arguments follow. `argv`
  // points into the strings of `all`, so `all` must stay alive until posix_spawn has copied them.
  explicit SimRun(std::vector<std::string> args) {
    std::vector<std::string> all = {VT_CREDPROV_SIM, "--host", VT_FAKE_HOST};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all)
      argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::array<int, 2> out{};
    std::array<int, 2> err{};
    // With O_CLOEXEC the simulator does not inherit these pipe ends. The dup2 actions clear
    // close-on-exec on descriptors 1 and 2 only, so those two survive exec.
    EXPECT_EQ(pipe2(out.data(), O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err.data(), O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The test must drop its copies of the write ends. Otherwise reads never reach end of file and
    // finish() would wait for the 30 s poll timeout.
    close(out[1]);
    close(err[1]);
    out_fd_ = out[0];
    err_fd_ = err[0];
  }
  SimRun(const SimRun&) = delete;
  SimRun& operator=(const SimRun&) = delete;
  ~SimRun() {
    if (out_fd_ >= 0)
      close(out_fd_);
    if (err_fd_ >= 0)
      close(err_fd_);
  }

  // Reads output until stderr contains `text` (or the simulator ends).
  bool wait_for_note(std::string_view text) {
    // The whole of stderr seen so far is searched each time, so a note split across two reads is
    // still found once its second half arrives.
    while (finished_.err.find(text) == std::string::npos) {
      if (!pump())
        return false;
    }
    return true;
  }

  // Only the simulator's process gets the signal; what reaches the host is up to the simulator.
  void send(int signal) const { kill(pid_, signal); }

  Finished finish() {
    // Both outputs are drained to end of file before waitpid. A simulator blocked on a full pipe
    // would otherwise never exit while the test waits for it.
    while (pump()) {
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) == -1 && errno == EINTR) {
    }
    // A signal death is reported the way shells do, as 128 plus the signal; SIGKILL (9) gives 137.
    finished_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return finished_;
  }

 private:
  // One poll over both outputs; false once both are at end of file.
  bool pump() {
    // Only descriptors that are still open are polled; a closed one was set to -1.
    std::vector<pollfd> fds;
    if (out_fd_ >= 0)
      fds.push_back({out_fd_, POLLIN, 0});
    if (err_fd_ >= 0)
      fds.push_back({err_fd_, POLLIN, 0});
    if (fds.empty())
      return false;
    // A timeout of 30 000 ms with nothing ready is treated as a hang. The simulator is killed so
    // that finish() can still reap it.
    if (poll(fds.data(), fds.size(), 30'000) <= 0) {
      ADD_FAILURE() << "the simulator produced no output for 30 s";
      kill(pid_, SIGKILL);
      return false;
    }
    for (const auto& p : fds) {
      if (p.revents == 0)
        continue;
      std::array<char, 4096> buffer{};
      // One read per ready descriptor, at most 4096 bytes. Anything left is picked up on the next
      // poll.
      const ssize_t n = read(p.fd, buffer.data(), buffer.size());
      std::string& sink = p.fd == out_fd_ ? finished_.out : finished_.err;
      if (n > 0) {
        sink.append(buffer.data(), static_cast<std::size_t>(n));
      } else {
        // A read of 0 (end of file) or an error closes the descriptor and marks it -1. Later polls
        // then skip it, and the destructor does not close it a second time.
        close(p.fd);
        (p.fd == out_fd_ ? out_fd_ : err_fd_) = -1;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  Finished finished_;
};

Finished run_sim(std::vector<std::string> args) {
  return SimRun(std::move(args)).finish();
}

// `name` becomes the test name through the generator in INSTANTIATE_TEST_SUITE_P, so it may hold
// only letters, digits and underscores.
struct SimCase {
  std::string name;
  std::vector<std::string> args;
  std::string out;
  int exit_code;
};
// gtest calls this to print a parameter in failure messages, so a failing case shows its name
// instead of a dump of the struct.
void PrintTo(const SimCase& c, std::ostream* out) {
  *out << c.name;
}

// Words after "--" reach the fake host as its actions. Each case gives the exact stdout and exit
// code. The table maps a username to 0, cancelled to 1, an error to 2, and any failure to 3. That
// includes a valid outcome followed by trailing bytes or a non-zero host exit, as in
// bytes_after_the_frame: cancelled, yet exit code 3.
std::vector<SimCase> sim_cases() {
  // 300 characters is more than 127, the most a single varint byte can hold, so this error text's
  // length needs two bytes.
  const std::string big_text(300, 'q');
  return {
      {"username", {"--", "write-username", "abc"}, "username: abc\nhost: exit code 0\n", 0},
      {"username_empty", {"--", "write-hex", "020000000a00"}, "username: \nhost: exit code 0\n", 0},
      {"cancelled", {"--", "write-cancelled"}, "cancelled\nhost: exit code 0\n", 1},
      {"error",
       {"--", "write-error", "token validation failed"},
       "error: token validation failed\nhost: exit code 0\n",
       2},
      {"error_two_byte_varint",
       {"--", "write-error", big_text},
       "error: " + big_text + "\nhost: exit code 0\n",
       2},
      {"text_kept_on_one_line",
       {"--", "write-username", "a\nb\\c"},
       "username: a\\x0ab\\\\c\nhost: exit code 0\n",
       0},
      {"no_frame",
       {"--", "exit", "0"},
       "failure: pipe closed before a frame was written\nhost: exit code 0\n",
       3},
      {"truncated_frame",
       {"--", "write-hex", "050000000a0361"},
       "failure: pipe closed inside a frame after 7 of 9 bytes\nhost: exit code 0\n",
       3},
      {"frame_too_large",
       {"--", "write-hex", "010001001a"},
       "failure: frame of 65537 bytes exceeds limit\nhost: exit code 0\n",
       3},
      {"no_outcome",
       {"--", "write-hex", "00000000"},
       "failure: AuthResult frame had no outcome set\nhost: exit code 0\n",
       3},
      {"decoding_error",
       {"--", "write-hex", "030000000a01ff"},
       "failure: frame decoding error: invalid UTF-8 in field username at offset 1\n"
       "host: exit code 0\n",
       3},
      {"bytes_after_the_frame",
       {"--", "write-cancelled", "write-hex", "aabb"},
       "cancelled\nfailure: 2 unexpected bytes after the frame\nhost: exit code 0\n",
       3},
      {"print_bytes_shows_the_frame_and_what_follows",
       {"--print-bytes", "--", "write-cancelled", "write-hex", "aa"},
       "cancelled\nfailure: 1 unexpected bytes after the frame\nbytes: 020000001001aa\n"
       "host: exit code 0\n",
       3},
      {"print_bytes_without_any",
       {"--print-bytes"},
       "failure: pipe closed before a frame was written\nbytes: \nhost: exit code 0\n",
       3},
      {"host_killed_by_a_signal",
       {"--", "write-username", "abc", "kill-self"},
       "username: abc\nfailure: host killed by signal 9 (SIGKILL)\n"
       "host: killed by signal 9 (SIGKILL)\n",
       3},
      {"host_exit_code_not_zero",
       {"--", "write-cancelled", "exit", "101"},
       "cancelled\nfailure: host ended with exit code 101\nhost: exit code 101\n",
       3},
      {"only_the_pipes_are_inherited",
       {"--", "check-fds"},
       "username: descriptors ok\nhost: exit code 0\n",
       0},
      {"login_hint_passed_through",
       {"--login-hint", "someone@example.org", "--", "echo-hint"},
       "username: someone@example.org\nhost: exit code 0\n",
       0},
      {"no_cancel_pipe",
       {"--no-cancel-pipe", "--", "report-cancel-pipe"},
       "error: no cancel pipe\nhost: exit code 0\n",
       2},
      {"cancel_after",
       {"--cancel-after", "0.05", "--", "wait-cancel"},
       "cancelled\nhost: exit code 0\n",
       1},
      {"close_control_after",
       {"--close-control-after", "0.05", "--", "wait-cancel"},
       "error: control pipe closed\nhost: exit code 0\n",
       2},
      {"timeout_cancels",
       {"--timeout", "0.05", "--", "wait-cancel"},
       "cancelled\nhost: exit code 0\n",
       1},
      {"timeout_kills_a_host_that_does_not_end",
       {"--timeout", "0.05", "--kill-after", "0.05", "--", "hang"},
       "failure: pipe closed before a frame was written (after the timeout)\n"
       "host: killed by signal 9 (SIGKILL)\n",
       3},
  };
}

class SimTable : public ::testing::TestWithParam<SimCase> {};

TEST_P(SimTable, PrintsTheOutcomeAndExitsWithItsCode) {
  const auto result = run_sim(GetParam().args);
  // The simulator's stderr is attached to a failure as context.
  EXPECT_EQ(result.out, GetParam().out) << result.err;
  EXPECT_EQ(result.exit_code, GetParam().exit_code) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, SimTable, ::testing::ValuesIn(sim_cases()),
                         [](const auto& test) { return test.param.name; });

// The test waits for the "started" note so that SIGINT arrives while the fake host is blocked
// reading the cancel pipe. The one byte it reads makes it write "cancelled", hence exit code 1.
TEST(CredprovSim, InterruptWritesTheCancelByte) {
  SimRun run({"--", "wait-cancel"});
  ASSERT_TRUE(run.wait_for_note("started"));
  run.send(SIGINT);
  const auto result = run.finish();
  EXPECT_EQ(result.out, "cancelled\nhost: exit code 0\n") << result.err;
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("INT: cancel byte written"), std::string::npos) << result.err;
}

// The "hang" host never reads the cancel byte. Waiting for the "cancel byte written" note makes
// the second SIGTERM a second interrupt, which ends with the host killed by SIGKILL, no frame and
// exit code 3.
TEST(CredprovSim, SecondInterruptKillsAHostThatIgnoresTheFirst) {
  SimRun run({"--", "hang"});
  ASSERT_TRUE(run.wait_for_note("started"));
  run.send(SIGTERM);
  ASSERT_TRUE(run.wait_for_note("cancel byte written"));
  run.send(SIGTERM);
  const auto result = run.finish();
  EXPECT_EQ(result.out,
            "failure: pipe closed before a frame was written\nhost: killed by signal 9 (SIGKILL)\n")
      << result.err;
  EXPECT_EQ(result.exit_code, 3);
}

TEST(CredprovSim, JsonReport) {
  const std::vector<std::pair<std::vector<std::string>, nlohmann::json>> cases = {
      {{"--json", "--", "write-username", "abc"},
       {{"outcome", "username"},
        {"username", "abc"},
        {"host", {{"exit_code", 0}}},
        {"exit_code", 0}}},
      {{"--json", "--", "write-error", "token validation failed"},
       {{"outcome", "error"},
        {"error", "token validation failed"},
        {"host", {{"exit_code", 0}}},
        {"exit_code", 2}}},
      {{"--json", "--print-bytes", "--", "write-username", "abc"},
       {{"outcome", "username"},
        {"username", "abc"},
        {"bytes", "050000000a03616263"},
        {"host", {{"exit_code", 0}}},
        {"exit_code", 0}}},
      {{"--json", "--", "write-hex", "ffffffff", "kill-self"},
       {{"outcome", nullptr},
        {"failure", "frame of 4294967295 bytes exceeds limit"},
        {"host", {{"signal", 9}, {"signal_name", "SIGKILL"}}},
        {"exit_code", 3}}},
  };
  for (const auto& [args, expected] : cases) {
    const auto result = run_sim(args);
    // The only newline must be the last character, so the report is exactly one JSON line.
    ASSERT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
    EXPECT_EQ(nlohmann::json::parse(result.out), expected) << result.out;
    // The report's own exit_code field must match the process's exit code.
    EXPECT_EQ(result.exit_code, expected["exit_code"].get<int>());
  }
}

// The host never starts, so the report says "host: not started" and the failure text includes the
// system's message for the missing file.
TEST(CredprovSim, HostThatCannotStart) {
  const auto result = run_sim({"--host", "/nonexistent/vt_cef"});
  EXPECT_EQ(result.out,
            "failure: cannot start /nonexistent/vt_cef: No such file or directory\n"
            "host: not started\n");
  EXPECT_EQ(result.exit_code, 3);
}

}  // namespace
}  // namespace vt::credprov_sim
