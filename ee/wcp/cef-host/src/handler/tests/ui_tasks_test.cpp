// Closing the browsers through run_on_ui_thread: at once on the UI thread, as a posted task
// from any other, not at all once the record is gone.
#include "handler/ui_tasks.h"

#include <gtest/gtest.h>

#include <thread>

#include "handler/client_state.h"
#include "handler/tests/test_doubles.h"

namespace vt::cef_host {
namespace {

using testing::SignInParts;
using vt::platform::Outcome;

using RunOnUiThread = testing::FrameworkTest;

// On the UI thread the close happens before run_on_ui_thread returns: the forced count is already
// 1 and no CloseBrowsersTask is left over.
TEST_F(RunOnUiThread, OnTheUiThreadClosesBeforeReturning) {
  SignInParts sign_in(false);
  testing::announce_created(sign_in.life_span, sign_in.browser);
  run_on_ui_thread(sign_in.state);
  EXPECT_EQ(sign_in.closes->forced.load(), 1);
  EXPECT_EQ(CefHandler<CloseBrowsersTask>::live_count(), 0);
  EXPECT_EQ(sign_in.finish(), testing::frame_bytes(Outcome::cancelled()));
}

TEST_F(RunOnUiThread, FromAnotherThreadClosesOnALaterUiTurn) {
  SignInParts sign_in(false);
  testing::announce_created(sign_in.life_span, sign_in.browser);
  // Called from another thread with a weak pointer; join makes sure the task is posted before the
  // checks below.
  std::thread([state = std::weak_ptr<ClientState>(sign_in.state)] {
    run_on_ui_thread(state);
  }).join();
  // Nothing is closed yet and one task waits until the loop in finish runs it and closes with
  // force.
  EXPECT_EQ(sign_in.closes->requests.load(), 0);
  EXPECT_EQ(CefHandler<CloseBrowsersTask>::live_count(), 1);
  EXPECT_EQ(sign_in.finish(), testing::frame_bytes(Outcome::cancelled()));
  EXPECT_EQ(sign_in.closes->forced.load(), 1);
}

TEST_F(RunOnUiThread, AfterTheRecordIsGoneDoesNothing) {
  std::weak_ptr<ClientState> gone;
  {
    SignInParts sign_in(false);
    gone = sign_in.state;
  }
  ASSERT_TRUE(gone.expired());
  // Both the other-thread path and the UI-thread path return early and post no task.
  std::thread([&gone] { run_on_ui_thread(gone); }).join();
  run_on_ui_thread(gone);
  EXPECT_EQ(CefHandler<CloseBrowsersTask>::live_count(), 0);
}

}  // namespace
}  // namespace vt::cef_host
