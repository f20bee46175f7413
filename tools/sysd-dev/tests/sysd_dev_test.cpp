// vt-sysd-dev as a process, driven through the host's own daemon operations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "sysd/sysd.h"

namespace vt::cef_host {
namespace {

namespace fs = std::filesystem;

// How the daemon gets its socket: by --socket, or from a socket unit as systemd passes it.
struct SocketByPath {
  // Handed to the daemon with --socket.
  std::string path;
};
struct SocketPassed {
  int fd;  // a listening socket, passed as descriptor 3 with LISTEN_PID and LISTEN_FDS
  // Text placed in LISTEN_FDS, so a case can claim more sockets than were passed.
  std::string listen_fds = "1";
};

class DevDaemonProcess {
 public:
  // The common case: the daemon binds the socket at `socket` itself.
  DevDaemonProcess(const std::string& socket, std::vector<std::string> flags)
      : DevDaemonProcess(SocketByPath{socket}, std::move(flags)) {}
  DevDaemonProcess(std::variant<SocketByPath, SocketPassed> socket,
                   std::vector<std::string> flags) {
    std::vector<std::string> args;
    // Stays -1 for SocketByPath, which tells the child not to set up descriptor 3.
    int passed = -1;
    if (const auto* by_path = std::get_if<SocketByPath>(&socket)) {
      args = {VT_SYSD_DEV_PATH, "--socket", by_path->path};
    } else {
      // LISTEN_PID names the process that execs the daemon, as systemd names the service's.
      const auto& unit = std::get<SocketPassed>(socket);
      passed = unit.fd;
      // The shell's $$ is its own pid, and exec keeps that pid for the daemon, so LISTEN_PID
      // matches the daemon's getpid; $0 becomes VT_SYSD_DEV_PATH and "$@" the flags appended
      // below.
      args = {"/bin/sh", "-c",
              "LISTEN_PID=$$ LISTEN_FDS=" + unit.listen_fds + " exec \"$0\" \"$@\"",
              VT_SYSD_DEV_PATH};
    }
    args.insert(args.end(), flags.begin(), flags.end());
    int out[2];
    // Without a pipe the object stays unstarted: pid_ -1 and no lines.
    if (::pipe(out) != 0)
      return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      // When passed is already 3, dup2 does nothing and leaves the close-on-exec flag from
      // SOCK_CLOEXEC, so fcntl clears it explicitly for the exec.
      if (passed >= 0) {
        ::dup2(passed, 3);
        ::fcntl(3, F_SETFD, 0);
      }
      std::vector<char*> argv;
      for (auto& a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // Reads the daemon's stdout; the write end is closed in the parent so fgets sees end of file
    // once the daemon exits.
    output_ = ::fdopen(out[0], "r");
    // Ready once both lines are out: the socket and the page.
    for (int i = 0; i < 2; ++i) {
      char line[512];
      // A daemon that exits before printing both lines leaves lines_ short; the refusal cases
      // expect it empty.
      if (!std::fgets(line, sizeof line, output_))
        return;
      // fgets keeps the newline, hence the "\n" in expected lines.
      lines_.emplace_back(line);
    }
  }
  ~DevDaemonProcess() {
    // Skips a daemon that a test already stopped, so it is not signalled and waited for twice.
    if (pid_ > 0 && exit_code_ < 0)
      stop();
    if (output_)
      std::fclose(output_);
  }
  // SIGTERM, then the exit code.
  int stop() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Death by a signal, SIGTERM not handled, shows as 128, never equal to the 0 tests expect.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return exit_code_;
  }
  const std::vector<std::string>& lines() const { return lines_; }
  // Descriptors the daemon has open right now.
  std::size_t open_descriptors() const {
    std::size_t count = 0;
    // Counts the entries of the daemon's Linux /proc fd directory.
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd"))
      ++count;
    return count;
  }

 private:
  pid_t pid_ = -1;
  FILE* output_ = nullptr;
  std::vector<std::string> lines_;
  int exit_code_ = -1;
};

struct PageUrl {
  std::string host;
  int port = 0;
  std::string path;
};

PageUrl split(const std::string& url) {
  // "http://127.0.0.1:PORT/signin/ID"
  const auto host_start = url.find("://") + 3;
  const auto colon = url.find(':', host_start);
  const auto slash = url.find('/', colon);
  return {url.substr(host_start, colon - host_start),
          std::stoi(url.substr(colon + 1, slash - colon - 1)), url.substr(slash)};
}

class SysdDevTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Named by pid and test name so concurrent runs and tests do not share a directory; removed
    // first in case an earlier run left it.
    dir_ = fs::temp_directory_path() /
           ("vt-sysd-dev-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    endpoint_.name = (dir_ / "run/sys.sock").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  DaemonEndpoint endpoint_;
};

TEST_F(SysdDevTest, ApprovedSignInEndToEnd) {
  DevDaemonProcess daemon(endpoint_.name, {"--approve", "alice"});
  ASSERT_EQ(daemon.lines().size(), 2U);
  // The first line names the socket; the second, read but unchecked, is the page.
  EXPECT_EQ(daemon.lines()[0], "vt-sysd-dev: listening on " + endpoint_.name + "\n");

  auto started = sys_auth_start_async("alice@example.org", endpoint_);
  ASSERT_TRUE(started) << started.error().message();
  const PageUrl page = split(started->url);
  httplib::Client client(page.host, page.port);

  // No token header: refused.
  auto refused = client.Get(page.path.c_str());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  auto wrong = client.Get(page.path.c_str(), {{"X-Vantorine-Platform-Auth-DTH", "nope"}});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(wrong->status, 403);

  auto approved =
      client.Get(page.path.c_str(), {{"X-Vantorine-Platform-Auth-DTH", started->header_token}});
  ASSERT_TRUE(approved);
  EXPECT_EQ(approved->status, 302);
  const std::string completion = approved->get_header_value("Location");
  // The redirect carries the one-time token that validation consumes.
  EXPECT_TRUE(completion.starts_with("vantorine-signin://complete?vt-auth-ia-token="));

  auto first = sys_auth_validate_token(completion, endpoint_);
  ASSERT_TRUE(std::holds_alternative<TokenValidated>(first));
  EXPECT_EQ(std::get<TokenValidated>(first).user_name, "alice");
  // One-time: the same token does not validate twice.
  EXPECT_TRUE(
      std::holds_alternative<TokenRejected>(sys_auth_validate_token(completion, endpoint_)));
  // A clean exit on SIGTERM.
  EXPECT_EQ(daemon.stop(), 0);
}

TEST_F(SysdDevTest, FormSignIn) {
  DevDaemonProcess daemon(endpoint_.name, {});
  // The hint is echoed into the form HTML-escaped, "<" as "&lt;".
  auto started = sys_auth_start_async("bob<", endpoint_);
  ASSERT_TRUE(started) << started.error().message();
  const PageUrl page = split(started->url);
  httplib::Client client(page.host, page.port);
  const httplib::Headers auth = {{"X-Vantorine-Platform-Auth-DTH", started->header_token}};

  auto form = client.Get(page.path.c_str(), auth);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("value=\"bob&lt;\""), std::string::npos);

  // The posted username, not the hint, is the name that signs in.
  auto posted =
      client.Post(page.path.c_str(), auth, "username=bob", "application/x-www-form-urlencoded");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 302);
  auto outcome = sys_auth_validate_token(posted->get_header_value("Location"), endpoint_);
  ASSERT_TRUE(std::holds_alternative<TokenValidated>(outcome));
  EXPECT_EQ(std::get<TokenValidated>(outcome).user_name, "bob");
  EXPECT_EQ(daemon.stop(), 0);
}

TEST_F(SysdDevTest, OwnPageIsServedForTheSessionAndItsFormSignsIn) {
  const fs::path page_file = dir_ / "page.html";
  // Every {{SESSION}} in the test's page is replaced by the session id.
  std::ofstream(page_file) << "<form action=\"/signin/{{SESSION}}\">{{SESSION}}</form>";
  DevDaemonProcess daemon(endpoint_.name, {"--page", page_file.string()});
  auto started = sys_auth_start_async("erin", endpoint_);
  ASSERT_TRUE(started) << started.error().message();
  const PageUrl page = split(started->url);
  // The session id is the path's last segment.
  const std::string id = page.path.substr(page.path.rfind('/') + 1);
  httplib::Client client(page.host, page.port);
  const httplib::Headers auth = {{"X-Vantorine-Platform-Auth-DTH", started->header_token}};

  auto refused = client.Get(page.path.c_str());
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  auto own = client.Get(page.path.c_str(), auth);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 200);
  EXPECT_EQ(own->body, "<form action=\"/signin/" + id + "\">" + id + "</form>");

  auto posted =
      client.Post(page.path.c_str(), auth, "username=erin", "application/x-www-form-urlencoded");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 302);
  auto outcome = sys_auth_validate_token(posted->get_header_value("Location"), endpoint_);
  ASSERT_TRUE(std::holds_alternative<TokenValidated>(outcome));
  EXPECT_EQ(std::get<TokenValidated>(outcome).user_name, "erin");
  EXPECT_EQ(daemon.stop(), 0);
}

TEST_F(SysdDevTest, ScriptedFailureModes) {
  struct Case {
    std::vector<std::string> flags;
    std::string text;  // prefix of the start error; empty: the call succeeds
  };
  const std::vector<Case> cases = {
      {{"--status", "14", "--status-message", "down for maintenance"},
       "code: 'The service is currently unavailable', message: \"down for maintenance\""},
      {{"--undecodable"}, "code: 'Internal error', message: \"failed to decode Protobuf message: "},
      {{"--invalid-utf8"},
       "code: 'Internal error', message: \"failed to decode Protobuf message: "
       "InteractiveAuthAsyncResponse.url: invalid string value: data is not UTF-8 encoded\""},
      {{"--close-mid-call"},
       "code: 'The service is currently unavailable', message: \"connection to the daemon was "
       "lost\""},
      {{"--delay-ms", "100"}, ""},
      {{"--busy-ms", "200"}, ""},
      {{"--status", "7", "--only", "token"}, ""},
  };
  for (const auto& c : cases) {
    // Labels failures by the case's first flag.
    SCOPED_TRACE(c.flags.front());
    DevDaemonProcess daemon(endpoint_.name, c.flags);
    // No user hint.
    auto started = sys_auth_start_async(std::nullopt, endpoint_);
    if (c.text.empty()) {
      EXPECT_TRUE(started) << started.error().message();
    } else {
      // Error cases must fail and their message must begin with the case's text.
      ASSERT_FALSE(started);
      EXPECT_TRUE(started.error().message().starts_with(c.text)) << started.error().message();
    }
    // Every scripted failure still leaves a daemon that exits with 0.
    EXPECT_EQ(daemon.stop(), 0);
  }
}

TEST_F(SysdDevTest, ManySignInsLeaveNoDescriptorsBehind) {
  DevDaemonProcess daemon(endpoint_.name, {"--approve", "dana"});
  const auto sign_in = [&] {
    auto started = sys_auth_start_async(std::nullopt, endpoint_);
    ASSERT_TRUE(started) << started.error().message();
    const PageUrl page = split(started->url);
    httplib::Client client(page.host, page.port);
    auto approved =
        client.Get(page.path.c_str(), {{"X-Vantorine-Platform-Auth-DTH", started->header_token}});
    ASSERT_TRUE(approved);
    EXPECT_TRUE(std::holds_alternative<TokenValidated>(
        sys_auth_validate_token(approved->get_header_value("Location"), endpoint_)));
  };
  sign_in();
  // The baseline is taken after one sign-in, so descriptors the daemon opens once on first use are
  // not counted as a leak.
  const std::size_t after_one = daemon.open_descriptors();
  for (int i = 0; i < 30; ++i)
    sign_in();
  // Each sign-in is two connections; a leak would show as about sixty more. Connections end as
  // the daemon notices their clients went (late on a loaded machine): wait for that to happen.
  std::size_t open = daemon.open_descriptors();
  // Polls every 20 ms until the count settles within 4 of the baseline or a minute has passed.
  for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       open > after_one + 4 && std::chrono::steady_clock::now() < give_up;
       open = daemon.open_descriptors()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The slack of 4 allows a few connections still closing; thirty leaked sign-ins would exceed it
  // by about sixty.
  EXPECT_LE(open, after_one + 4);
}

// A daemon that runs for days keeps only its latest sign-ins: the oldest session is forgotten
// once as many newer ones have started, and the newest still signs in.
TEST_F(SysdDevTest, RemembersOnlyItsLatestSignIns) {
  // Passed as --remember; the loop below starts exactly this many newer sessions.
  constexpr std::size_t remembered = 8;
  DevDaemonProcess daemon(endpoint_.name,
                          {"--approve", "erin", "--remember", std::to_string(remembered)});
  const auto page_status = [](const InteractiveAuthAsyncResponse& started) {
    const PageUrl page = split(started.url);
    httplib::Client client(page.host, page.port);
    const auto answer =
        client.Get(page.path.c_str(), {{"X-Vantorine-Platform-Auth-DTH", started.header_token}});
    // -1 when no HTTP answer arrives at all.
    return answer ? answer->status : -1;
  };
  auto oldest = sys_auth_start_async(std::nullopt, endpoint_);
  ASSERT_TRUE(oldest) << oldest.error().message();
  // The oldest session answers with a redirect while it is still remembered.
  ASSERT_EQ(page_status(*oldest), 302);
  // Only to get the type; every loop pass overwrites it.
  auto newest = oldest;
  for (std::size_t i = 0; i < remembered; ++i) {
    newest = sys_auth_start_async(std::nullopt, endpoint_);
    ASSERT_TRUE(newest) << newest.error().message();
  }
  // After eight newer starts the oldest is forgotten and its page refuses.
  EXPECT_EQ(page_status(*oldest), 403);
  EXPECT_EQ(page_status(*newest), 302);
}

// A listening socket at `path`, as a socket unit makes it before the daemon starts.
int listening_socket(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  // SOCK_CLOEXEC keeps the test's descriptor out of other children; the child clears the flag on
  // its own copy at descriptor 3.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most 107 bytes into the zeroed sun_path, so its final byte stays the terminator.
  path.copy(address.sun_path, sizeof(address.sun_path) - 1);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(fd, 16) != 0) {
    ::close(fd);
    // The caller asserts on -1.
    return -1;
  }
  return fd;
}

TEST_F(SysdDevTest, SocketActivatedServesOnThePassedSocketAndLeavesItsFile) {
  const int unit_socket = listening_socket(endpoint_.name);
  ASSERT_GE(unit_socket, 0);
  {
    DevDaemonProcess daemon(SocketPassed{unit_socket}, {"--approve", "erin"});
    ASSERT_EQ(daemon.lines().size(), 2U);
    EXPECT_EQ(daemon.lines()[0], "vt-sysd-dev: listening on " + endpoint_.name + "\n");
    auto started = sys_auth_start_async(std::nullopt, endpoint_);
    ASSERT_TRUE(started) << started.error().message();
    EXPECT_EQ(daemon.stop(), 0);
  }
  // The socket belongs to its unit: it stays, and the next daemon serves on it again.
  EXPECT_TRUE(fs::is_socket(endpoint_.name));
  // The test still holds unit_socket, so the same listener serves a second daemon.
  DevDaemonProcess again(SocketPassed{unit_socket}, {});
  ASSERT_EQ(again.lines().size(), 2U);
  EXPECT_TRUE(sys_auth_start_async(std::nullopt, endpoint_));
  EXPECT_EQ(again.stop(), 0);
  ::close(unit_socket);
}

TEST_F(SysdDevTest, SocketActivationRefusesWhatItCannotServeOn) {
  const int unit_socket = listening_socket(endpoint_.name);
  ASSERT_GE(unit_socket, 0);
  int pipe_ends[2];
  // Only the read end is passed, as a descriptor that is not a socket.
  ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC), 0);
  struct Case {
    const char* what;
    SocketPassed passed;
    std::vector<std::string> flags;
    int exit_code;
  };
  // The test expects exit code 1 for an unusable passed socket and 2 for a passed socket combined
  // with --socket.
  const std::vector<Case> cases = {
      {"a pipe, not a socket", {pipe_ends[0]}, {}, 1},
      {"two sockets", {unit_socket, "2"}, {}, 1},
      {"a socket and --socket", {unit_socket}, {"--socket", endpoint_.name}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DevDaemonProcess daemon(c.passed, c.flags);
    // Each daemon exits before printing its listening line.
    EXPECT_TRUE(daemon.lines().empty());
    EXPECT_EQ(daemon.stop(), c.exit_code);
  }
  for (int fd : {unit_socket, pipe_ends[0], pipe_ends[1]})
    ::close(fd);
}

// --reject: the page still redirects, but the token it hands out does not validate.
TEST_F(SysdDevTest, RejectMode) {
  DevDaemonProcess daemon(endpoint_.name, {"--approve", "carol", "--reject"});
  auto started = sys_auth_start_async(std::nullopt, endpoint_);
  ASSERT_TRUE(started);
  const PageUrl page = split(started->url);
  httplib::Client client(page.host, page.port);
  auto approved =
      client.Get(page.path.c_str(), {{"X-Vantorine-Platform-Auth-DTH", started->header_token}});
  ASSERT_TRUE(approved);
  EXPECT_TRUE(std::holds_alternative<TokenRejected>(
      sys_auth_validate_token(approved->get_header_value("Location"), endpoint_)));
}

}  // namespace
}  // namespace vt::cef_host
