// The sign-in completion against a real daemon peer: what the daemon answers is what the
// credential provider reads, and the completion request is cancelled whatever it answered.
#include "handler/completion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>

#include "handler/tests/test_daemon.h"
#include "handler/tests/test_doubles.h"
#include "handler/token_check.h"

namespace vt::cef_host {
namespace {

using testing::hex_bytes;
using testing::SignInParts;
using testing::TestDaemon;
using testing::token_answer;
using vt::platform::Outcome;

// One row of the table: the daemon's scripted answer (nullopt means no daemon listens), the URL
// the browser loads, the exact bytes expected on the result pipe, and how many calls the daemon
// must have seen.
struct CompletionCase {
  const char* name;
  std::optional<vt::platform::testing::Answer> answer;  // nullopt: no daemon
  std::string url;
  std::vector<std::byte> frame;
  std::size_t daemon_calls;
};

// Built with the same frame encoder as the expected success frames, so an error case compares
// equal only to the whole frame of an Outcome::error with exactly this text.
std::vector<std::byte> error_frame(std::string_view text) {
  return testing::frame_bytes(Outcome::error(std::string(text)));
}

class Completion : public testing::FrameworkTest,
                   public ::testing::WithParamInterface<CompletionCase> {};

// The load runs on TID_IO through post, and the promise carries its return value back, so the test
// thread blocks until the load has finished before it inspects the frame, the forced closes and
// the daemon's calls.
TEST_P(Completion, DaemonAnswerBecomesTheOnlyFrame) {
  const CompletionCase& test = GetParam();
  TestDaemon daemon(test.answer);
  SignInParts sign_in(false);
  testing::announce_created(sign_in.life_span, sign_in.browser);
  std::promise<cef_return_value_t> answer;
  testing::post(TID_IO, [client = sign_in.client, url = test.url, &answer] {
    answer.set_value(testing::load_resource(client.get(), url));
  });

  // Every case, including the validated ones, must answer RV_CANCEL to the request.
  EXPECT_EQ(answer.get_future().get(), RV_CANCEL);
  EXPECT_EQ(sign_in.finish(), test.frame);
  EXPECT_EQ(sign_in.closes->forced.load(), 1);
  const auto calls = daemon.calls();
  ASSERT_EQ(calls.size(), test.daemon_calls);
  // Method and token are checked only in the rows that expect a daemon call; the others must leave
  // the daemon untouched.
  if (!calls.empty()) {
    EXPECT_EQ(calls[0].method, "/sys_auth.SystemAuthToken/TokenAuth");
    EXPECT_EQ(testing::received_token(calls[0]), "one-time");
  }
}

// The token rides in the query. The no_token_in_url row moves it behind '#' into the fragment and
// expects zero daemon calls, so only the query counts.
constexpr std::string_view URL = "vantorine-signin://done?vt-auth-ia-token=one-time";

INSTANTIATE_TEST_SUITE_P(
    Answers, Completion,
    ::testing::Values(CompletionCase{"validated", token_answer(true, "abc"), std::string(URL),
                                     hex_bytes("05 00 00 00 0A 03 61 62 63"), 1},
                      CompletionCase{"validated_without_token", token_answer(true, std::nullopt),
                                     std::string(URL), hex_bytes("02 00 00 00 0A 00"), 1},
                      CompletionCase{"rejected", token_answer(false, "abc"), std::string(URL),
                                     error_frame("token validation failed"), 1},
                      CompletionCase{"no_token_in_url", token_answer(true, "abc"),
                                     "vantorine-signin://done?other=x#vt-auth-ia-token=one-time",
                                     error_frame("failed to get token from URL"), 0},
                      CompletionCase{"daemon_not_running", std::nullopt, std::string(URL),
                                     error_frame("socket not found"), 0}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vt::cef_host
