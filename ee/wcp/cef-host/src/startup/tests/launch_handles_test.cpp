// The launch handles judged on real descriptors: what can carry a frame, what cannot, and one
// object under two numbers.
#include "startup/launch_handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "os/tests/temp_tree.h"

namespace vt::cef_host {
namespace {

// Descriptors the test owns and closes.
class Descriptors {
 public:
  // Closes each number handed to keep when the test ends.
  ~Descriptors() {
    for (const int fd : fds_)
      ::close(fd);
  }
  // The number is recorded even after EXPECT flags it as negative, and returned so calls can be
  // nested.
  int keep(int fd) {
    EXPECT_GE(fd, 0) << "could not make a descriptor";
    fds_.push_back(fd);
    return fd;
  }
  // {read end, write end}
  std::array<int, 2> pipe() {
    std::array<int, 2> ends{};
    // Test descriptors are close-on-exec from the start. The claim test uses plain pipe() instead,
    // so it can watch the flag being set.
    EXPECT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
    keep(ends[0]);
    keep(ends[1]);
    return ends;
  }
  std::array<int, 2> socket_pair() {
    std::array<int, 2> ends{};
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()), 0);
    keep(ends[0]);
    keep(ends[1]);
    return ends;
  }
  // A number that names nothing: a descriptor just closed.
  int closed() {
    // The number is free once this returns. The first test calls it after all its other opens, so
    // no later descriptor takes it during the checks.
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ::close(fd);
    return fd;
  }

 private:
  std::vector<int> fds_;
};

struct HandleCase {
  std::string name;
  int result;
  std::optional<int> control;
  // An empty refusal means the handles are expected to pass; otherwise the whole refusal text and
  // result_pipe_usable are compared.
  std::string refusal;  // empty: accepted
  bool result_pipe_usable = false;
};

// For example, refused("--cancel-pipe", 7, "not an open handle") gives "unusable --cancel-pipe
// handle 7: not an open handle".
std::string refused(std::string_view name, int fd, std::string_view fault) {
  return "unusable " + std::string(name) + " handle " + std::to_string(fd) + ": " +
         std::string(fault);
}

TEST(LaunchHandles, OnlyHandlesThatCanCarryAFramePass) {
  Descriptors fds;
  vt::os::testing::TempTree tree;
  const std::string fifo = (tree.path() / "fifo").string();
  // A fifo lets one path be opened both path-only and both ways.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  const auto result = fds.pipe();
  const auto control = fds.pipe();
  const auto other = fds.pipe();
  const auto connected = fds.socket_pair();
  const int unconnected = fds.keep(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // An O_PATH descriptor can neither read nor write, so it is refused in either role.
  const int path_only = fds.keep(::open(fifo.c_str(), O_PATH | O_CLOEXEC));
  const int both_ways = fds.keep(::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  const int dev_null = fds.keep(::open("/dev/null", O_RDWR | O_CLOEXEC));
  // Duplicates the result write end under a new number: the same pipe object behind a different
  // descriptor.
  const int result_copy = fds.keep(::fcntl(result[1], F_DUPFD_CLOEXEC, 0));
  const int closed = fds.closed();
  const std::string_view RESULT = "--result-pipe";
  const std::string_view CANCEL = "--cancel-pipe";

  // The three same-pipe cases expect result_pipe_usable true, because only the control is refused.
  // In the last case the result is judged first and refused, so its refusal is the one reported
  // and the flag stays false.
  const HandleCase cases[] = {
      {"pipes", result[1], control[0], ""},
      {"no control pipe", result[1], std::nullopt, ""},
      {"a connected socket as result", connected[0], control[0], ""},
      {"a connected socket as control", result[1], connected[1], ""},
      {"a fifo open both ways", both_ways, control[0], ""},
      {"closed result", closed, std::nullopt, refused(RESULT, closed, "not an open handle")},
      {"read end as result", result[0], std::nullopt,
       refused(RESULT, result[0], "not open for writing")},
      {"write end as control", result[1], other[1],
       refused(CANCEL, other[1], "not open for reading")},
      {"unconnected socket", unconnected, std::nullopt,
       refused(RESULT, unconnected, "an unconnected socket")},
      {"unconnected socket as control", result[1], unconnected,
       refused(CANCEL, unconnected, "an unconnected socket")},
      {"path-only result", path_only, std::nullopt,
       refused(RESULT, path_only, "not open for writing")},
      {"path-only control", result[1], path_only,
       refused(CANCEL, path_only, "not open for reading")},
      {"/dev/null", dev_null, std::nullopt, refused(RESULT, dev_null, "not a pipe")},
      {"standard stream", 1, std::nullopt, refused(RESULT, 1, "a standard stream")},
      {"closed control", result[1], closed, refused(CANCEL, closed, "not an open handle")},
      {"the same number", result[1], result[1],
       refused(CANCEL, result[1], "the same as --result-pipe"), true},
      {"the same pipe end under another number", result[1], result_copy,
       refused(CANCEL, result_copy, "the same pipe as --result-pipe"), true},
      {"the result pipe's read end as control", result[1], result[0],
       refused(CANCEL, result[0], "the same pipe as --result-pipe"), true},
      {"the same pipe behind an unusable result", result[0], result[1],
       refused(RESULT, result[0], "not open for writing")},
  };
  for (const HandleCase& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchValues values;
    values.result_pipe = static_cast<vt::os::NativeHandle>(c.result);
    if (c.control)
      values.control_pipe = static_cast<vt::os::NativeHandle>(*c.control);
    const HandleVerdict verdict = check_launch_handles(values);
    // Accepted cases stop here; refused ones must match both the text and the usable flag.
    if (c.refusal.empty()) {
      EXPECT_TRUE(verdict.has_value()) << verdict.error().text;
      continue;
    }
    ASSERT_FALSE(verdict.has_value());
    EXPECT_EQ(verdict.error().text, c.refusal);
    EXPECT_EQ(verdict.error().result_pipe_usable, c.result_pipe_usable);
  }
}

// The look before the logger: the arguments as the launch values read them, and nothing to say
// when there is no result pipe number.
TEST(LaunchHandles, ArgumentsAreJudgedAsTheLaunchValuesReadThem) {
  Descriptors fds;
  const auto result = fds.pipe();
  const int closed = fds.closed();
  const std::string program = "/opt/vantorine/vt_cef";
  // With no --result-pipe, or with a value that is not a number, there is no handle to judge and
  // the verdict passes.
  EXPECT_TRUE(check_launch_handles(std::vector<std::string>{program}).has_value());
  EXPECT_TRUE(
      check_launch_handles(std::vector<std::string>{program, "--result-pipe", "x"}).has_value());
  EXPECT_TRUE(check_launch_handles(
                  std::vector<std::string>{program, "--result-pipe", std::to_string(result[1])})
                  .has_value());
  const auto verdict = check_launch_handles(
      std::vector<std::string>{program, "--result-pipe", std::to_string(result[1]), "--cancel-pipe",
                               std::to_string(closed)});
  ASSERT_FALSE(verdict.has_value());
  EXPECT_EQ(verdict.error().text, refused("--cancel-pipe", closed, "not an open handle"));
}

// What passed is kept from child processes; a refusal is handed on untouched.
TEST(LaunchHandles, ClaimKeepsAcceptedHandlesFromChildren) {
  std::array<int, 2> result{};
  std::array<int, 2> control{};
  // Plain pipe() leaves FD_CLOEXEC clear, so the checks after claiming show what
  // claim_launch_handles changed.
  ASSERT_EQ(::pipe(result.data()), 0);
  ASSERT_EQ(::pipe(control.data()), 0);
  LaunchValues values;
  values.result_pipe = static_cast<vt::os::NativeHandle>(result[1]);
  values.control_pipe = static_cast<vt::os::NativeHandle>(control[0]);
  const HandleVerdict refusal = vt::unexpected(HandleRefusal{"refused", false});
  // A refusal comes back as given and the result pipe's flag is left untouched.
  EXPECT_EQ(claim_launch_handles(values, refusal).error().text, "refused");
  EXPECT_EQ(::fcntl(result[1], F_GETFD) & FD_CLOEXEC, 0);

  // After a passing check, both the result and control ends gain FD_CLOEXEC.
  const HandleVerdict claimed = claim_launch_handles(values, check_launch_handles(values));
  EXPECT_TRUE(claimed.has_value()) << claimed.error().text;
  EXPECT_NE(::fcntl(result[1], F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(control[0], F_GETFD) & FD_CLOEXEC, 0);
  // These ends were not handed to a Descriptors object, so they are closed by hand.
  for (const int fd : {result[0], result[1], control[0], control[1]})
    ::close(fd);
}

}  // namespace
}  // namespace vt::cef_host
