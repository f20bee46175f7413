/*
 * Tests the daemon operations against an in-process GrpcDaemon listening on a socket file in a
 * per-test temporary directory. Fixture tests call the DaemonEndpoint overloads with that socket.
 * They swap in a fresh daemon through serve when they need another canned Answer, then inspect the
 * calls the daemon recorded. Tests of the configured endpoint write a configuration file under the
 * directory and run inside a child process via EXPECT_EXIT, since the configuration is read once
 * per process.
 */
#include "sysd/sysd.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/config.h"
#include "generated/sys_auth/codec.h"
#include "grpc/testing/grpc_daemon.h"
#include "log/testing/log_capture.h"

namespace vt::cef_host {
namespace {

namespace fs = std::filesystem;
using vt::platform::encode_message;
using vt::platform::testing::Answer;
using vt::platform::testing::GrpcDaemon;
using vt::platform::testing::ReceivedCall;

// Encodes the request the code under test should send for a token, so it can be compared byte for
// byte with recorded call bodies.
std::string token_request_body(const std::string& token) {
  sys_auth::TokenAuthRequest request;
  request.set_token(token);
  return encode_message(request);
}

// Claims are added only when a user is given, so nullopt exercises the reply without a token.
// Issuer, audience and session id are filled in, but validate_at reads only the preferred user
// name.
Answer token_answer(bool successful, std::optional<std::string> user) {
  sys_auth::TokenAuthResponse response;
  response.set_successful(successful);
  if (user) {
    response.mutable_token()->set_preferred_username(*user);
    response.mutable_token()->set_iss("issuer");
    response.mutable_token()->add_aud("host");
  }
  response.set_session_id("session");
  Answer answer;
  answer.body = encode_message(response);
  return answer;
}

class SysdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test name keep the directory unique across concurrent test processes and
    // across tests, so socket files don't collide.
    dir_ = fs::temp_directory_path() /
           ("vt-sysd-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    endpoint_.name = (dir_ / "sys.sock").string();
  }
  void TearDown() override {
    // The daemon is stopped before the directory is removed, since its socket file lives inside
    // it.
    daemon_.reset();
    fs::remove_all(dir_);
  }
  void serve(Answer answer) {
    daemon_.reset();  // the old daemon removes its socket file when it stops
    // The answer is copied into the handler, which returns the same reply to every call.
    daemon_ = std::make_unique<GrpcDaemon>(endpoint_.name,
                                           [answer](const ReceivedCall&) { return answer; });
  }

  fs::path dir_;
  DaemonEndpoint endpoint_;
  std::unique_ptr<GrpcDaemon> daemon_;
};

TEST_F(SysdTest, StartAsyncReturnsUrlAndHeaderToken) {
  sys_auth::InteractiveAuthAsyncResponse response;
  response.set_url("http://127.0.0.1:8/signin");
  response.set_header_token("dth");
  Answer answer;
  answer.body = encode_message(response);
  serve(answer);

  auto started = sys_auth_start_async(std::nullopt, endpoint_);
  ASSERT_TRUE(started) << started.error().message();
  EXPECT_EQ(started->url, "http://127.0.0.1:8/signin");
  EXPECT_EQ(started->header_token, "dth");
  ASSERT_TRUE(sys_auth_start_async("bob", endpoint_));

  // The recorded bodies come in call order: the first is empty because an absent hint sets no
  // field, and the second carries the hint "bob".
  const auto calls = daemon_->calls();
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].body, "");
  EXPECT_EQ(calls[1].body, std::string("\x0a\x03") + "bob");
}

TEST_F(SysdTest, TokenTakenFromTheQueryAsTheDaemonSeesIt) {
  serve(token_answer(true, "alice"));
  struct Case {
    const char* url;
    std::string sent;
  };
  // Parsing follows the query as the daemon would see it. A '+' decodes to a space and %2B to '+'.
  // A repeated key keeps its last value, an empty value is still sent, and a token after '#' is
  // ignored.
  const std::vector<Case> cases = {
      {"vantorine-signin://complete?vt-auth-ia-token=abc", "abc"},
      {"vantorine-signin://complete?vt-auth-ia-token=", ""},
      {"vantorine-signin://complete?vt-auth-ia-token=first&x=1&vt-auth-ia-token=second", "second"},
      {"vantorine-signin://complete?vt-auth-ia-token=a+b", "a b"},
      {"vantorine-signin://complete?vt-auth-ia-token=a%2Bb", "a+b"},
      {"vantorine-signin://complete?vt-auth-ia-token=x#vt-auth-ia-token=y", "x"},
  };
  for (const auto& c : cases) {
    auto outcome = sys_auth_validate_token(c.url, endpoint_);
    ASSERT_TRUE(std::holds_alternative<TokenValidated>(outcome)) << c.url;
    EXPECT_EQ(std::get<TokenValidated>(outcome).user_name, "alice");
    // The body the daemon recorded shows which token was actually sent.
    EXPECT_EQ(daemon_->calls().back().body, token_request_body(c.sent)) << c.url;
    EXPECT_EQ(daemon_->calls().back().method, "/sys_auth.SystemAuthToken/TokenAuth");
  }
  // An empty token encodes to an empty body, so the empty-value case above is checked against an
  // empty request.
  EXPECT_EQ(token_request_body(""), "");
}

TEST_F(SysdTest, UrlsWithoutATokenFailWithoutAskingTheDaemon) {
  serve(token_answer(true, "alice"));
  // A token only in the fragment, a key in a different case and a missing query all fail the
  // lookup. An out-of-range port and a relative URL fail with the parser's own text.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"vantorine-signin://complete#vt-auth-ia-token=abc", "failed to get token from URL"},
      {"vantorine-signin://complete?VT-AUTH-IA-TOKEN=abc", "failed to get token from URL"},
      {"vantorine-signin://complete", "failed to get token from URL"},
      {"http://host:99999/?vt-auth-ia-token=abc", "invalid port number"},
      {"complete?vt-auth-ia-token=abc", "relative URL without a base"},
  };
  for (const auto& [url, text] : cases) {
    auto outcome = sys_auth_validate_token(url, endpoint_);
    ASSERT_TRUE(std::holds_alternative<TokenCheckFailed>(outcome)) << url;
    EXPECT_EQ(std::get<TokenCheckFailed>(outcome).error.message(), text);
  }
  // No case reaches the daemon, because completion_token fails before any connection is attempted.
  EXPECT_TRUE(daemon_->calls().empty());
}

TEST_F(SysdTest, VerdictFollowsSuccessfulOnly) {
  const char* url = "vantorine-signin://complete?vt-auth-ia-token=t";
  // A nullopt user sends a successful reply with no claims.
  serve(token_answer(true, std::nullopt));
  auto no_claims = sys_auth_validate_token(url, endpoint_);
  ASSERT_TRUE(std::holds_alternative<TokenValidated>(no_claims));
  EXPECT_EQ(std::get<TokenValidated>(no_claims).user_name, "");

  // successful=false wins even when the claims carry a user name.
  serve(token_answer(false, "alice"));
  EXPECT_TRUE(std::holds_alternative<TokenRejected>(sys_auth_validate_token(url, endpoint_)));
}

TEST_F(SysdTest, DaemonFailuresCarryTheirDisplayText) {
  const char* url = "vantorine-signin://complete?vt-auth-ia-token=t";
  // No daemon has been served yet, so the socket file does not exist.
  auto start_failed = sys_auth_start_async(std::nullopt, endpoint_);
  ASSERT_FALSE(start_failed);
  EXPECT_EQ(start_failed.error().message(), "socket not found");
  auto check_failed = sys_auth_validate_token(url, endpoint_);
  ASSERT_TRUE(std::holds_alternative<TokenCheckFailed>(check_failed));
  EXPECT_EQ(std::get<TokenCheckFailed>(check_failed).error.message(), "socket not found");

  Answer unavailable;
  // The daemon answers every call with this status and message; both operations must pass the same
  // formatted text through unchanged.
  unavailable.status_code = 14;
  unavailable.status_message = "maintenance";
  serve(unavailable);
  const std::string status_text =
      "code: 'The service is currently unavailable', message: \"maintenance\"";
  EXPECT_EQ(sys_auth_start_async("hint", endpoint_).error().message(), status_text);
  EXPECT_EQ(std::get<TokenCheckFailed>(sys_auth_validate_token(url, endpoint_)).error.message(),
            status_text);

  // A relative socket name fails at connect time; only the prefix naming the endpoint is stable,
  // so only the prefix is checked.
  auto bad_name = sys_auth_start_async(std::nullopt, DaemonEndpoint{"relative.sock"});
  ASSERT_FALSE(bad_name);
  EXPECT_TRUE(bad_name.error().message().starts_with("error connecting to relative.sock: "));
}

TEST_F(SysdTest, ConfiguredEndpointIsUsed) {
  sys_auth::InteractiveAuthAsyncResponse response;
  response.set_url("u");
  Answer answer;
  answer.body = encode_message(response);
  serve(answer);
  // VT_ROOT, set in the child, points configuration lookup at this directory, so the config.json
  // written here becomes the configuration file.
  fs::create_directories(dir_ / "etc/vantorine");
  std::ofstream(dir_ / "etc/vantorine/config.json")
      << R"({"debug": false, "socket_default": {"fallback": ")" << endpoint_.name
      << R"("}, "socket_ctrl": {"fallback": ""}})";
  // The configuration is read once per process, so the configured path is exercised in a child.
  EXPECT_EXIT(
      {
        ::setenv("VT_ROOT", dir_.c_str(), 1);
        auto started = sys_auth_start_async(std::nullopt);
        std::_Exit(started && started->url == "u" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A daemon elsewhere is never asked: the defaults apply, and the log says why.
TEST_F(SysdTest, ConfiguredEndpointElsewhereIsSetAsideWithAWarning) {
  // An endpoint on another host gets the configuration set aside. The start must then fail, since
  // no daemon serves the default endpoint, and exactly one warning giving the reason must be
  // logged.
  fs::create_directories(dir_ / "etc/vantorine");
  std::ofstream(dir_ / "etc/vantorine/config.json")
      << R"({"debug": false, "socket_default": {"fallback": "daemon.example:443"},)"
      << R"( "socket_ctrl": {"fallback": ""}})";
  // std::_Exit ends the child without running destructors, and its exit code carries the verdict
  // back to EXPECT_EXIT.
  EXPECT_EXIT(
      {
        ::setenv("VT_ROOT", dir_.c_str(), 1);
        vt::log::testing::LogCapture log;
        auto started = sys_auth_start_async(std::nullopt);
        const bool warned = log.count(vt::log::Level::Warn, "vt_cef::sysd",
                                      "configuration file set aside, using the defaults: the "
                                      "daemon endpoint daemon.example:443 is not on this "
                                      "machine") == 1;
        const bool defaults =
            !started && vt::platform::current_config() == vt::platform::default_config();
        std::_Exit(warned && defaults ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vt::cef_host
