// vt_cef crashing mid sign-in: what it leaves in the report queue, what the next start sends,
// and that no secret of the sign-in is in either.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exec_list.h"
#include "generated/sys_auth/codec.h"
#include "grpc/testing/grpc_daemon.h"
#include "https_receiver.h"
#include "reporting/report_queue.h"
#include "reporting/report_text.h"
#include "sample_report.h"
#include "test_root.h"

namespace {

namespace fs = std::filesystem;
using vt::platform::testing::Answer;
using vt::platform::testing::GrpcDaemon;
using vt::platform::testing::HttpsReceiver;
using vt::platform::testing::ReceivedCall;

// What a sign-in has in memory that must never leave it in a report.
constexpr std::string_view HEADER_TOKEN = "dth-SECRET-4711";
constexpr std::string_view ONE_TIME_TOKEN = "ott-SECRET-0815";
constexpr std::string_view LOGIN_HINT = "hint-SECRET@example.com";
constexpr std::string_view USER_NAME = "user-SECRET";

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class CrashReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& root = vt::cef_host::testing::test_root();
    fs::remove_all(report_dir_);
    fs::create_directories(root.root / "var/log/vantorine");
    daemon_ = std::make_unique<GrpcDaemon>(
        root.daemon_socket.string(), [this](const ReceivedCall& call) { return answer(call); });
  }

  Answer answer(const ReceivedCall& call) {
    Answer answer;
    if (call.method.ends_with("InteractiveAuthAsync")) {
      sys_auth::InteractiveAuthAsyncResponse response;
      response.set_url("https://signin.example/start");
      response.set_header_token(std::string(HEADER_TOKEN));
      answer.body = vt::platform::encode_message(response);
    } else {
      // The host waits for the token's verdict, every secret in its memory, when it is killed.
      if (kill_during_token_check_ != 0)
        ::kill(host_, kill_during_token_check_);
      sys_auth::TokenAuthResponse response;
      response.set_successful(true);
      response.mutable_token()->set_preferred_username(std::string(USER_NAME));
      answer.body = vt::platform::encode_message(response);
    }
    return answer;
  }

  // Starts vt_cef with a result pipe, the login hint and `script` as the page; waits for it to
  // end. The signal that ended it, or 1000 + its exit code.
  int run_host(const std::string& script, const std::vector<std::string>& environment = {}) {
    int result[2];
    if (::pipe(result) != 0)
      return -1;
    std::vector<std::string> args = {VT_CEF_PATH, "--result-pipe", std::to_string(result[1]),
                                     "--login-hint", std::string(LOGIN_HINT)};
    // The sanitizers of the asan preset would take the fault for themselves.
    std::vector<std::string> env = {"VT_ROOT=" + vt::cef_host::testing::test_root().root.string(),
                                    "VT_STANDIN_SCRIPT=" + script,
                                    "ASAN_OPTIONS=allow_user_segv_handler=1"};
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> argv = vt::cef_host::testing::exec_list(args);
    std::vector<char*> envp = vt::cef_host::testing::exec_list(env);
    if (posix_spawn(&host_, VT_CEF_PATH, nullptr, nullptr, argv.data(), envp.data()) != 0)
      return -1;
    ::close(result[1]);
    // Drain the frame, if one comes, so that the host never blocks on the pipe.
    char buffer[256];
    while (::read(result[0], buffer, sizeof buffer) > 0) {
    }
    ::close(result[0]);
    int status = 0;
    ::waitpid(host_, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 1000 + WEXITSTATUS(status);
  }

  std::vector<vt::platform::QueuedReport> queued() const {
    return vt::platform::ReportQueue(report_dir_).pending();
  }

  const fs::path report_dir_ =
      vt::cef_host::testing::test_root().root / "var/log/vantorine/reports";
  std::unique_ptr<GrpcDaemon> daemon_;
  pid_t host_ = -1;
  int kill_during_token_check_ = 0;
};

std::string completion_script() {
  return "navigate vantorine-signin://complete?vt-auth-ia-token=" + std::string(ONE_TIME_TOKEN);
}

TEST_F(CrashReportTest, ACrashLeavesOneReportThatTheNextStartSendsWithoutAnySecret) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer keeps the fatal signals of an instrumented process for itself (the faulting
  // host then hangs in its handling): the reporter's own tests cover the handler there.
  GTEST_SKIP() << "crash capture is not what a ThreadSanitizer build ships";
#endif
  struct Case {
    const char* what;
    std::string script;
    int kill_with;
    int signal;
    const char* module;  // a frame of ours the report must show; empty: any
  };
  const std::vector<Case> cases = {
      {"a null dereference in the framework", "crash@50", 0, SIGSEGV, "libcef_standin.so"},
      {"SIGSEGV from outside", completion_script(), SIGSEGV, SIGSEGV, ""},
      {"SIGABRT from outside", completion_script(), SIGABRT, SIGABRT, ""},
  };
  const fs::path certificate_dir = vt::cef_host::testing::test_root().root / "receiver";
  fs::create_directories(certificate_dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(report_dir_);
    kill_during_token_check_ = c.kill_with;
    EXPECT_EQ(run_host(c.script), c.signal);
    kill_during_token_check_ = 0;

    const auto reports = queued();
    ASSERT_EQ(reports.size(), 1U);
    const std::string stored = read_file(reports.front().path);
    const auto report = vt::platform::parse_report(stored);
    ASSERT_TRUE(report) << stored;
    EXPECT_EQ(report->signal, c.signal);
    EXPECT_EQ(report->process_type, "browser");
    if (*c.module != '\0') {
      bool found = false;
      for (const auto& frame : report->frames)
        found = found || fs::path(frame.module).filename() == c.module;
      EXPECT_TRUE(found) << stored;
    }

    // The next start sends it and removes it; the sign-in itself goes on as ever.
    HttpsReceiver receiver(certificate_dir);
    EXPECT_EQ(run_host("close-window@50", {"VT_REPORTING_ENDPOINT=https://key1@127.0.0.1:" +
                                               std::to_string(receiver.port()) + "/9",
                                           "VT_REPORTING_CA_FILE=" + receiver.certificate_file()}),
              1000);
    EXPECT_TRUE(queued().empty());
    const auto requests = receiver.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_NE(requests.front().body.find("\"release\":\"vt-cef@"), std::string::npos);

    for (const std::string_view secret : {HEADER_TOKEN, ONE_TIME_TOKEN, LOGIN_HINT, USER_NAME}) {
      EXPECT_EQ(stored.find(secret), std::string::npos) << secret;
      EXPECT_EQ(requests.front().body.find(secret), std::string::npos) << secret;
      for (const auto& [name, value] : requests.front().headers)
        EXPECT_EQ(value.find(secret), std::string::npos) << secret;
    }
  }
}

// What stands at the names of the files the host reads (its configuration, the queued reports)
// is a FIFO whose writer never writes, or a link to a device: the host starts with the built-in
// configuration, sends the one real report, removes the rest unread and comes to its end.
TEST_F(CrashReportTest, FilesThatWouldBlockHoldUpNeitherTheStartNorItsEnd) {
  const fs::path config = vt::cef_host::testing::test_root().root / "etc/vantorine/config.json";
  const std::string config_text = read_file(config);
  struct Restore {
    const fs::path& path;
    const std::string& text;
    ~Restore() {
      fs::remove(path);
      std::ofstream(path) << text;
    }
  } restore{config, config_text};
  fs::remove(config);
  ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
  const int config_reader = ::open(config.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int config_writer = ::open(config.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(config_writer, 0);

  fs::create_directories(report_dir_);
  fs::permissions(report_dir_, fs::perms::owner_all);
  ASSERT_FALSE(vt::platform::ReportQueue(report_dir_)
                   .store("crash", vt::platform::testing::SAMPLE_CRASH_REPORT));
  const fs::path fifo = report_dir_ / "crash-1765000001-7.report";
  const fs::path device = report_dir_ / "crash-1765000002-7.report";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int report_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int report_writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(report_writer, 0);
  fs::create_symlink("/dev/zero", device);

  const fs::path certificate_dir = vt::cef_host::testing::test_root().root / "receiver";
  fs::create_directories(certificate_dir);
  HttpsReceiver receiver(certificate_dir);
  EXPECT_EQ(run_host("close-window@50", {"VT_REPORTING_ENDPOINT=https://key1@127.0.0.1:" +
                                             std::to_string(receiver.port()) + "/9",
                                         "VT_REPORTING_CA_FILE=" + receiver.certificate_file()}),
            1000);

  EXPECT_EQ(receiver.requests().size(), 1U);
  EXPECT_TRUE(queued().empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(fifo)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(device)));
  for (const int fd : {config_writer, config_reader, report_writer, report_reader})
    ::close(fd);
}

}  // namespace
