// Completion (IO thread), cancellation (watcher thread) and the last browser closing (UI
// thread) against each other: whichever comes first writes the only frame, every time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "handler/client_state.h"
#include "handler/tests/test_doubles.h"
#include "handler/token_check.h"

namespace vt::cef_host {
namespace {

using testing::SignInParts;
using vt::platform::Outcome;

constexpr int ROUNDS = 1000;

// Stands in for the daemon call, which the completion makes without the state lock: long enough
// for a cancellation or the window closing to deliver while it runs now and then. (The
// completion tests ask a real daemon; here the rounds must stay fast.)
TokenCheckOutcome validated_after_a_while(std::string_view /*url*/, std::stop_token /*stop*/) {
  std::this_thread::sleep_for(std::chrono::microseconds(50));
  return TokenValidated{"abc"};
}

using Race = testing::FrameworkTest;

TEST_F(Race, ExactlyOneValidFrameWhateverFinishesFirst) {
  const ScopedTokenValidator validator(&validated_after_a_while);
  const auto username_frame = testing::frame_bytes(Outcome::username("abc"));
  const auto cancelled_frame = testing::frame_bytes(Outcome::cancelled());
  std::map<std::string, int> seen;

  for (int round = 0; round < ROUNDS; ++round) {
    SignInParts sign_in(true);
    testing::announce_created(sign_in.life_span, sign_in.browser);

    std::array<std::function<void()>, 3> starts{
        [client = sign_in.client] {
          testing::post(TID_IO, [client] {
            testing::load_resource(client.get(),
                                   "vantorine-signin://done?vt-auth-ia-token=one-time");
          });
        },
        [&sign_in] {
          ASSERT_EQ(::write(static_cast<int>(sign_in.control->write_end.get()), "x", 1), 1);
        },
        [browser = sign_in.browser] {
          testing::post(TID_UI, [browser] { testing::close_window(browser); });
        },
    };
    // Vary who starts first, round by round.
    std::rotate(starts.begin(), starts.begin() + round % 3, starts.end());
    if (round % 2 == 1)
      std::swap(starts[1], starts[2]);
    for (auto& start : starts)
      start();
    starts = {};

    const auto frame = sign_in.finish();
    if (frame == username_frame) {
      ++seen["username"];
    } else if (frame == cancelled_frame) {
      ++seen["cancelled"];
    } else {
      ADD_FAILURE() << "round " << round << ": not exactly one valid frame (" << frame.size()
                    << " bytes)";
      break;
    }
  }
  int total = 0;
  for (const auto& [outcome, count] : seen)
    total += count;
  EXPECT_EQ(total, ROUNDS);
  RecordProperty("username_frames", seen["username"]);
  RecordProperty("cancelled_frames", seen["cancelled"]);
}

}  // namespace
}  // namespace vt::cef_host
