/*
 * Runs a private gRPC test daemon on a Unix socket in a fresh temporary directory for each
 * instance, and sends token checks to it. It also builds TokenAuth answers and reads tokens back
 * from the calls the daemon recorded. The constructor sets the file-scope socket path before it
 * installs the validator. The destructor removes the validator before it stops the daemon, then
 * deletes the directory.
 */
#include "handler/tests/test_daemon.h"

#include <unistd.h>

#include <atomic>

#include "generated/sys_auth/codec.h"

namespace vt::cef_host::testing {
namespace {

namespace fs = std::filesystem;

// The validator is a plain function; it finds the daemon's socket here.
std::string socket_path;

// A validator has to be a plain function pointer, so the endpoint comes from the shared
// socket_path, which holds the path of the TestDaemon constructed last.
TokenCheckOutcome ask_test_daemon(std::string_view completion_url, std::stop_token stop) {
  return sys_auth_validate_token(completion_url, DaemonEndpoint{socket_path}, std::move(stop));
}

// Gives each instance in this process its own directory, e.g. pid 1234 gets vt-client-1234-0 and
// then vt-client-1234-1.
std::atomic<int> next_dir{0};

}  // namespace

vt::platform::testing::Answer token_answer(bool successful, std::optional<std::string> user) {
  sys_auth::TokenAuthResponse response;
  response.set_successful(successful);
  // Without a user no token message is set, so the answer carries no token claims.
  if (user) {
    response.mutable_token()->set_preferred_username(*user);
    response.mutable_token()->set_iss("issuer");
  }
  response.set_session_id("session");
  vt::platform::testing::Answer answer;
  answer.body = vt::platform::encode_message(response);
  return answer;
}

std::string received_token(const vt::platform::testing::ReceivedCall& call) {
  sys_auth::TokenAuthRequest request;
  // Returns a marker instead of failing, so a test that compares tokens reports a mismatch.
  if (!request.ParseFromString(call.body))
    return "<undecodable>";
  return request.token();
}

TestDaemon::TestDaemon(std::optional<vt::platform::testing::Answer> answer) {
  dir_ = fs::temp_directory_path() /
         ("vt-client-" + std::to_string(::getpid()) + "-" + std::to_string(next_dir++));
  // Clears anything left behind by an earlier process that had the same pid.
  fs::remove_all(dir_);
  fs::create_directories(dir_);
  socket_path = (dir_ / "sys.sock").string();
  // With nullopt nothing listens on socket_path, so the validator's call to the daemon fails to
  // connect.
  if (answer) {
    daemon_ = std::make_unique<vt::platform::testing::GrpcDaemon>(
        socket_path,
        [answer = *answer](const vt::platform::testing::ReceivedCall&) { return answer; });
  }
  validator_.emplace(&ask_test_daemon);
}

TestDaemon::~TestDaemon() {
  // The validator goes first, so checks stop being routed to this socket before the daemon stops.
  validator_.reset();
  daemon_.reset();
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(dir_, ignored);
}

std::vector<vt::platform::testing::ReceivedCall> TestDaemon::calls() const {
  if (!daemon_)
    return {};
  return daemon_->calls();
}

}  // namespace vt::cef_host::testing
