/*
 * Tests the POSIX client against real Unix sockets, each test in its own temporary directory. The
 * named-pipe shape check and the uid rule are tested as plain functions. Further tests cover a
 * byte round trip, how each bad name or target maps to an error kind, the retry while a listener's
 * backlog is full, and refusal of a listener forked under another uid. connect_blocking drives
 * each connect on the fixture's io_context.
 */
#include "net/client/pipe_client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "net/client/peer_identity.h"
#include "net/client/pipe_path.h"
#include "net/client/tests/connect_blocking.h"

namespace vt::platform {
namespace {

using testing::connect_blocking;

namespace fs = std::filesystem;

// Returns a listening descriptor for path, or -1 when bind or listen fails.
int listen_on(const std::string& path, int backlog) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class PipeClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and tests apart; remove_all first clears
    // leftovers of an earlier run.
    dir_ = fs::temp_directory_path() /
           ("vt-pipe-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const char* leaf) const { return (dir_ / leaf).string(); }

  fs::path dir_;
  asio::io_context io_{1};
};

// \\\pipe\x passes with an empty server name, \\.\pipe fails on its 8 bytes, and forward slashes
// never match.
TEST(PipePath, NamedPipeShape) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {R"(\\.\pipe\vantorine\sysd)", true},
      {R"(\\server\pipe\x)", true},
      {R"(\\\pipe\x)", true},
      {R"(\\.\pipe\)", true},
      {R"(pipe\vantorine\sysd)", false},
      {R"(\\.\pip\x\y)", false},
      {R"(\\.\pipe)", false},
      {R"(\\.)", false},
      {"", false},
      {R"(//./pipe/x)", false},
  };
  for (const auto& [name, ok] : cases)
    EXPECT_EQ(is_named_pipe_path(name), ok) << name;
}

TEST(PeerIdentity, RootOrOwnUidOnly) {
  EXPECT_FALSE(judge_peer_uid(0, 1000));
  EXPECT_FALSE(judge_peer_uid(1000, 1000));
  EXPECT_FALSE(judge_peer_uid(0, 0));
  auto refused = judge_peer_uid(65534, 1000);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->kind(), IoErrorKind::permission_denied);
  EXPECT_EQ(refused->message(), "daemon peer runs as uid 65534, expected root or uid 1000");
}

// The connection waits in the listener's backlog, so the accept after connect_blocking finds it.
TEST_F(PipeClientTest, ConnectsAndCarriesBytesBothWays) {
  const int listener = listen_on(path("d.sock"), 4);
  ASSERT_GE(listener, 0);
  auto stream = connect_blocking(io_, path("d.sock"));
  ASSERT_TRUE(stream) << stream.error().message();
  const int server = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0);

  asio::write(*stream, asio::buffer("ping", 4));
  char got[4];
  ASSERT_EQ(::read(server, got, 4), 4);
  EXPECT_EQ(std::string(got, 4), "ping");
  ASSERT_EQ(::write(server, "pong", 4), 4);
  asio::read(*stream, asio::buffer(got, 4));
  EXPECT_EQ(std::string(got, 4), "pong");
  ::close(server);
  ::close(listener);
}

TEST_F(PipeClientTest, ErrorKinds) {
  { std::ofstream(path("plain-file")) << "x"; }
  struct Case {
    std::string name;
    IoErrorKind kind;
  };
  // The regular file is expected to refuse the connect, the 201-byte path is longer than sun_path,
  // and no-dir fails as not found just like an absent socket.
  const std::vector<Case> cases = {
      {path("absent.sock"), IoErrorKind::not_found},
      {path("no-dir/absent.sock"), IoErrorKind::not_found},
      {"relative/sys.sock", IoErrorKind::unsupported},
      {"", IoErrorKind::unsupported},
      {R"(pipe\vantorine\sysd)", IoErrorKind::unsupported},
      {path("plain-file"), IoErrorKind::connection_refused},
      {"/" + std::string(200, 'x'), IoErrorKind::invalid_input},
  };
  for (const auto& c : cases) {
    auto stream = connect_blocking(io_, c.name);
    ASSERT_FALSE(stream) << c.name;
    EXPECT_EQ(stream.error().kind(), c.kind) << c.name << ": " << stream.error().debug_text();
  }
  EXPECT_EQ(connect_blocking(io_, "relative").error().message(), "not an absolute socket path");
}

TEST_F(PipeClientTest, WaitsForABusyListener) {
  // Backlog 0 keeps the queue as short as the kernel allows, so the loop below fills it quickly.
  const int listener = listen_on(path("busy.sock"), 0);
  ASSERT_GE(listener, 0);
  // Fill the backlog with connections nobody accepts yet.
  std::vector<int> queued;
  // Non-blocking connects are queued until one fails with EAGAIN, the condition connect_once
  // retries on.
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path("busy.sock").c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
      ASSERT_EQ(errno, EAGAIN);
      ::close(fd);
      break;
    }
    queued.push_back(fd);
  }
  ASSERT_FALSE(queued.empty());

  std::thread acceptor([&] {
    // The delay leaves the client in its retry loop. The loop accepts queued.size() + 1
    // connections, e.g. 3 for 2 queued, the extra one being the client's.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (std::size_t i = 0; i <= queued.size(); ++i)
      ::close(::accept(listener, nullptr, nullptr));
  });
  // Default limits set no deadline, so this returns only after the acceptor frees a slot.
  auto stream = connect_blocking(io_, path("busy.sock"));
  acceptor.join();
  EXPECT_TRUE(stream) << stream.error().message();
  for (int fd : queued)
    ::close(fd);
  ::close(listener);
}

TEST_F(PipeClientTest, RefusesAPeerOfAnotherUid) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to run the listener under another uid";
  // The child runs as uid 65534 and must be able to create its socket in this directory.
  fs::permissions(dir_, fs::perms::all);
  // The child writes one byte once it listens, so the parent never connects before the socket
  // exists.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const std::string where = path("other.sock");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // In the child the group is dropped before the uid, since once the uid is 65534 setgid is no
  // longer permitted.
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(2);
    // Dies with the test, and holds no copy of the output the test runner waits on.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    const int fd = listen_on(where, 4);
    if (fd < 0)
      ::_exit(3);
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1)
      ::_exit(4);
    // The child never accepts, yet the parent's connect still completes from the backlog, and the
    // kernel records uid 65534 as the peer.
    for (;;)
      ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  // Own euid is 0 here, so the expected text ends in uid 0.
  auto stream = connect_blocking(io_, where);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_FALSE(stream);
  EXPECT_EQ(stream.error().kind(), IoErrorKind::permission_denied);
  EXPECT_EQ(stream.error().message(), "daemon peer runs as uid 65534, expected root or uid 0");
}

}  // namespace
}  // namespace vt::platform
