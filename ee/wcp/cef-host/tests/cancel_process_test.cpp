// vt_cef as a process, ended from outside while it signs in: by SIGTERM or SIGINT, and through
// the control pipe while its system log has stopped reading. Real pipes, a real gRPC daemon,
// the host's journal socket in the test's VT_ROOT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "exec_list.h"
#include "generated/sys_auth/codec.h"
#include "grpc/testing/grpc_daemon.h"
#include "log/system_log_sink.h"
#include "log/testing/journal_listener.h"
#include "test_root.h"

namespace {

using vt::UniqueFd;
using vt::platform::testing::Answer;
using vt::platform::testing::GrpcDaemon;
using vt::platform::testing::ReceivedCall;

const std::string CANCELLED_FRAME("\x02\x00\x00\x00\x10\x01", 6);

std::filesystem::path journal_socket() {
  return vt::cef_host::testing::test_root().root.string() +
         std::string(vt::log::JOURNAL_SOCKET_PATH);
}

// The two ends of a pipe: the host's end is inherited, the test's is not.
struct HostPipe {
  UniqueFd host_end;
  UniqueFd test_end;
};
HostPipe make_pipe(bool host_reads) {
  std::array<int, 2> fds{};
  EXPECT_EQ(::pipe(fds.data()), 0);
  HostPipe pipe{UniqueFd(host_reads ? fds[0] : fds[1]), UniqueFd(host_reads ? fds[1] : fds[0])};
  ::fcntl(pipe.test_end.get(), F_SETFD, FD_CLOEXEC);
  return pipe;
}

std::string read_to_end(int fd) {
  std::string all;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return all;
    all.append(buffer.data(), static_cast<std::size_t>(n));
  }
}

// vt_cef started as the credential provider starts it: a result pipe, a control pipe, standard
// output not a terminal (so it logs to the journal socket of the test's VT_ROOT), standard error
// kept. Killed and reaped if the test leaves it running.
class Host {
 public:
  struct Options {
    std::string script;  // the page's; none: it idles until its window closes
    bool result_pipe_full = false;
  };

  explicit Host(Options options) {
    HostPipe result = make_pipe(false);
    HostPipe control = make_pipe(true);
    HostPipe errors = make_pipe(false);
    if (options.result_pipe_full)
      fill(result.host_end.get());
    std::vector<std::string> args = {VT_CEF_PATH,
                                     "--result-pipe",
                                     std::to_string(result.host_end.get()),
                                     "--cancel-pipe",
                                     std::to_string(control.host_end.get()),
                                     "--login-hint",
                                     "alice@example.com"};
    std::vector<std::string> env = {"VT_ROOT=" + vt::cef_host::testing::test_root().root.string()};
    if (!options.script.empty())
      env.push_back("VT_STANDIN_SCRIPT=" + options.script);
    std::vector<char*> argv = vt::cef_host::testing::exec_list(args);
    std::vector<char*> envp = vt::cef_host::testing::exec_list(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, errors.host_end.get(), 2);
    EXPECT_EQ(posix_spawn(&pid_, VT_CEF_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    result_ = std::move(result.test_end);
    control_ = std::move(control.test_end);
    errors_ = std::move(errors.test_end);
  }

  ~Host() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  pid_t pid() const { return pid_; }
  int result_fd() const { return result_.get(); }
  void signal(int signal_number) const { ::kill(pid_, signal_number); }
  void cancel() const { ASSERT_EQ(::write(control_.get(), "x", 1), 1); }

  // Everything on the result pipe until the host has let go of it.
  std::string frame() const { return read_to_end(result_.get()); }
  // What it wrote to standard error, once it has ended.
  std::string errors() const { return read_to_end(errors_.get()); }

  // Waits for the end: "exit N" or "signal N".
  std::string wait() {
    if (!status_) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      status_ = status;
    }
    return WIFSIGNALED(*status_) ? "signal " + std::to_string(WTERMSIG(*status_))
                                 : "exit " + std::to_string(WEXITSTATUS(*status_));
  }
  bool running() {
    int status = 0;
    if (status_ || ::waitpid(pid_, &status, WNOHANG) != 0) {
      if (!status_)
        status_ = status;
      return false;
    }
    return true;
  }

  // Whether the host has a handler of its own for `signal_number` (its SigCgt).
  bool catches(int signal_number) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("SigCgt:"))
        return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1U;
    }
    return false;
  }

 private:
  // Leaves no room in the pipe: the host's write of its frame waits for a reader.
  static void fill(int fd) {
    ::fcntl(fd, F_SETPIPE_SZ, 4096);
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    const std::string junk(4096, 'j');
    while (::write(fd, junk.data(), junk.size()) > 0) {
    }
    ::fcntl(fd, F_SETFL, flags);
  }

  pid_t pid_ = -1;
  std::optional<int> status_;
  UniqueFd result_;
  UniqueFd control_;
  UniqueFd errors_;
};

// The sign-in page's server: answers the first request the page makes, so the test knows the
// window is up and its page loaded.
class PageServer {
 public:
  PageServer() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(listener_.get(), 4), 0);
    ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/signin";
  }
  const std::string& url() const { return url_; }

  // Waits for the page's request and answers it; false when `ended` (the result pipe) has
  // something to say first.
  bool serve_one(int ended) {
    std::array<pollfd, 2> targets{{{listener_.get(), POLLIN, 0}, {ended, POLLIN, 0}}};
    while (::poll(targets.data(), targets.size(), -1) < 0) {
    }
    if (targets[0].revents == 0)
      return false;
    const UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    std::string request;
    std::array<char, 1024> buffer{};
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(connection.get(), buffer.data(), buffer.size());
      if (n <= 0)
        break;
      request.append(buffer.data(), static_cast<std::size_t>(n));
    }
    constexpr std::string_view ANSWER =
        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    return ::write(connection.get(), ANSWER.data(), ANSWER.size()) ==
           static_cast<ssize_t>(ANSWER.size());
  }

 private:
  UniqueFd listener_;
  std::string url_;
};

// The daemon: the start call is answered with `url` (empty: never answered).
std::unique_ptr<GrpcDaemon> start_daemon(std::string url) {
  return std::make_unique<GrpcDaemon>(vt::cef_host::testing::test_root().daemon_socket.string(),
                                      [url = std::move(url)](const ReceivedCall&) {
                                        Answer answer;
                                        if (url.empty()) {
                                          answer.never_answer = true;
                                          return answer;
                                        }
                                        sys_auth::InteractiveAuthAsyncResponse response;
                                        response.set_url(url);
                                        response.set_header_token("dth-test");
                                        answer.body = vt::platform::encode_message(response);
                                        return answer;
                                      });
}

struct SignalCase {
  const char* name;
  int signal_number;
  bool page_loaded;  // else: while the daemon is asked for the sign-in
};
void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.name;
}

class SignalCancels : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalCancels, WithOneCancelledFrameAndExitZero) {
  const SignalCase& c = GetParam();
  PageServer page;
  const auto daemon = start_daemon(c.page_loaded ? page.url() : "");
  Host host({.script = c.page_loaded ? "fetch" : ""});
  if (c.page_loaded) {
    ASSERT_TRUE(page.serve_one(host.result_fd())) << "the host ended before its page loaded";
  } else {
    daemon->wait_for_calls(1);
  }

  host.signal(c.signal_number);

  EXPECT_EQ(host.frame(), CANCELLED_FRAME);
  EXPECT_EQ(host.wait(), "exit 0");
}

INSTANTIATE_TEST_SUITE_P(
    MidSignIn, SignalCancels,
    ::testing::Values(SignalCase{"sigterm_while_the_daemon_is_asked", SIGTERM, false},
                      SignalCase{"sigint_while_the_daemon_is_asked", SIGINT, false},
                      SignalCase{"sigterm_with_the_page_loaded", SIGTERM, true},
                      SignalCase{"sigint_with_the_page_loaded", SIGINT, true}),
    [](const auto& test) { return std::string(test.param.name); });

// An orderly end that cannot finish (the credential provider reads nothing, so the frame cannot
// be written): a second signal ends the host at once.
TEST(SecondSignal, EndsTheHostAtOnce) {
  const auto daemon = start_daemon("");
  Host host({.result_pipe_full = true});
  daemon->wait_for_calls(1);
  ASSERT_TRUE(host.catches(SIGTERM));

  host.signal(SIGTERM);
  // The first one was taken: its handler gave SIGTERM back its default action.
  while (host.catches(SIGTERM))
    std::this_thread::yield();
  ASSERT_TRUE(host.running()) << host.wait();

  host.signal(SIGTERM);
  EXPECT_EQ(host.wait(), "signal " + std::to_string(SIGTERM));
}

// Makes the socket's queue full, as a journal that stopped reading leaves it.
void fill_queue(const std::filesystem::path& socket_path) {
  const UniqueFd sender(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  constexpr std::string_view RECORD = "MESSAGE=filler\nPRIORITY=6\n";
  while (::sendto(sender.get(), RECORD.data(), RECORD.size(), 0,
                  reinterpret_cast<const sockaddr*>(&address), sizeof address) > 0) {
  }
  EXPECT_EQ(errno, EAGAIN);
}

// A journal that reads nothing must not keep the host from its sign-in nor from a cancel: the
// records are dropped, standard error says so once, and the cancel gives its frame.
TEST(StalledJournal, ControlPipeCancelStillGivesTheFrame) {
  vt::log::testing::JournalListener stalled(journal_socket(), 4096);
  ASSERT_TRUE(stalled.bound());
  fill_queue(journal_socket());
  const auto daemon = start_daemon("");
  Host host({});
  daemon->wait_for_calls(1);

  host.cancel();

  EXPECT_EQ(host.frame(), CANCELLED_FRAME);
  EXPECT_EQ(host.wait(), "exit 0");
  const std::string errors = host.errors();
  std::size_t notices = 0;
  for (auto at = errors.find("the system log is full"); at != std::string::npos;
       at = errors.find("the system log is full", at + 1))
    ++notices;
  EXPECT_EQ(notices, 1U) << errors;
}

}  // namespace
