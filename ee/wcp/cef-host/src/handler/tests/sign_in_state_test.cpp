// A cancel from outside both pipes (a termination signal's) reaching the sign-in: before its
// record exists and while it runs, through real pipes and the stand-in's UI loop.
#include "handler/sign_in_state.h"

#include <gtest/gtest.h>

#include <string>

#include "handler/client_state.h"
#include "handler/tests/test_doubles.h"
#include "log/testing/log_capture.h"

namespace vt::cef_host {
namespace {

using testing::announce_created;
using testing::frame_bytes;
using testing::SignInParts;
using vt::log::Level;
using vt::log::testing::LogCapture;
using vt::platform::Outcome;

using SignInCancel = testing::FrameworkTest;

// The outcome lines of the record's first delivery, which is the one that wrote.
std::size_t outcome_lines(const LogCapture& capture, std::string_view story) {
  std::size_t count = 0;
  for (const auto& record : capture.records()) {
    if (record.level == Level::Info && record.target == "vt_cef" &&
        record.message.starts_with(story))
      ++count;
  }
  return count;
}

TEST_F(SignInCancel, ACancelBeforeTheRecordIsDeliveredAsItIsMade) {
  LogCapture capture;
  cancel_sign_in("cancelled by SIGTERM");
  SignInParts sign_in(false);
  // Written when the record was made, before the daemon would have been asked.
  EXPECT_TRUE(sign_in.state->daemon_calls_stop().stop_requested());
  announce_created(sign_in.life_span, sign_in.browser);

  EXPECT_EQ(sign_in.finish(), frame_bytes(Outcome::cancelled()));
  EXPECT_EQ(outcome_lines(capture, "cancelled by SIGTERM"), 1U);
}

TEST_F(SignInCancel, ACancelWhileTheSignInRunsWritesOnceAndClosesTheBrowsers) {
  LogCapture capture;
  SignInParts sign_in(true);
  announce_created(sign_in.life_span, sign_in.browser);
  cancel_sign_in("cancelled by SIGINT");
  // A second one, and the control pipe's, find the outcome written.
  cancel_sign_in("cancelled by SIGTERM");
  static_cast<void>(sign_in.control->write_end.close());

  EXPECT_EQ(sign_in.finish(), frame_bytes(Outcome::cancelled()));
  EXPECT_EQ(outcome_lines(capture, "cancelled by SIGINT"), 1U);
  EXPECT_EQ(outcome_lines(capture, "cancelled by SIGTERM"), 0U);
  EXPECT_EQ(outcome_lines(capture, "cancelled by the credential provider"), 0U);
  EXPECT_GE(sign_in.closes->forced.load(), 1);
}

}  // namespace
}  // namespace vt::cef_host
