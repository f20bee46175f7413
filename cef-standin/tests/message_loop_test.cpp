#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

namespace vt::standin::testing {
namespace {

using MessageLoop = FrameworkTest;
using Clock = std::chrono::steady_clock;

TEST_F(MessageLoop, ImmediateTasksInPostingOrderDelayedTasksByDueTime) {
  start();
  std::vector<std::string> order;
  const auto posted = Clock::now();
  Clock::duration a_after{};
  post(
      TID_UI,
      [&] {
        order.push_back("A30");
        // Measured from just before posting, so the later check proves the 30 ms delay was really
        // waited out rather than only ordered.
        a_after = Clock::now() - posted;
      },
      30);
  post(TID_UI, [&] { order.push_back("B"); });
  post(
      TID_UI, [&] { order.push_back("C10"); }, 10);
  post(TID_UI, [&] {
    order.push_back("D");
    // Posted while running: after everything already due.
    post(TID_UI, [&] { order.push_back("D-child"); });
  });
  post(
      TID_UI, [&] { order.push_back("E10"); }, 10);
  post(
      TID_UI, [&] { order.push_back("F0"); }, 0);
  post(
      TID_UI, [&] { order.push_back("G-negative"); }, -5);
  post(
      TID_UI, [] { cef_quit_message_loop(); }, 50);
  cef_run_message_loop();

  // Delays of 0 and -5 count as due now, so B, D, F0 and G-negative run in posting order. D-child
  // is posted while D runs, so it queues behind them. C10 and E10 share a 10 ms due time and keep
  // posting order, A30 follows, and the quit at 50 ms comes last.
  EXPECT_EQ(order, (std::vector<std::string>{"B", "D", "F0", "G-negative", "D-child", "C10", "E10",
                                             "A30"}));
  EXPECT_GE(a_after, std::chrono::milliseconds(30));
}

TEST_F(MessageLoop, ManyImmediateTasksKeepTheirOrder) {
  start();
  std::vector<int> order;
  for (int i = 0; i < 200; ++i) {
    // `i` is captured by value so that each task records its own index; only `order` is shared.
    post(TID_UI, [&order, i] { order.push_back(i); });
  }
  post(TID_UI, [] { cef_quit_message_loop(); });
  cef_run_message_loop();
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(order[i], i);
  }
}

TEST_F(MessageLoop, ContextInitializedRunsOnTheFirstLoopTurnNotDuringInitialize) {
  int calls = 0;
  start([&] {
    ++calls;
    EXPECT_EQ(cef_currently_on(TID_UI), 1);
    // The callback must see a loop that is already running on the UI thread.
    EXPECT_TRUE(is_message_loop_running());
  });
  // start() has returned without calling the callback, so the callback is deferred to the loop's
  // first turn.
  EXPECT_EQ(calls, 0);
  post(TID_UI, [] { cef_quit_message_loop(); });
  cef_run_message_loop();
  EXPECT_EQ(calls, 1);
}

TEST_F(MessageLoop, QuitFromATaskStopsBeforeTheNextTask) {
  start();
  bool second_ran = false;
  post(TID_UI, [] { cef_quit_message_loop(); });
  post(TID_UI, [&] { second_ran = true; });
  cef_run_message_loop();
  EXPECT_FALSE(second_ran);
  // The task left behind is released by shutdown (checked in TearDown).
}

TEST_F(MessageLoop, QuitOffTheUiThreadIsAFaultAndLeavesTheLoopRunning) {
  start();
  std::promise<void> running;
  post(TID_UI, [&] { running.set_value(); });
  std::thread quitter([&] {
    running.get_future().wait();
    // Asked off the UI thread, this quit only records a fault; the loop keeps running.
    cef_quit_message_loop();
    // The loop goes on until the UI thread itself asks.
    post(TID_UI, [] { cef_quit_message_loop(); });
  });
  cef_run_message_loop();
  quitter.join();
  EXPECT_FALSE(is_message_loop_running());
  EXPECT_EQ(faults(), std::vector<std::string>{"cef_quit_message_loop called off the UI thread"});
  // Clears the expected fault so that it stays confined to this test.
  reset_records();
}

TEST_F(MessageLoop, QuitWhileWaitingForADelayedTask) {
  start();
  bool ran = false;
  // The due time is an hour away, so the loop sleeps on it; the immediate quit posted from the
  // other thread must wake that sleep, and the delayed task never runs.
  post(
      TID_UI, [&] { ran = true; }, 60 * 60 * 1000);
  std::thread quitter([] {
    // Posting only once the loop runs makes the quit land while the loop is waiting, not before it
    // starts.
    while (!is_message_loop_running()) {
      std::this_thread::yield();
    }
    post(TID_UI, [] { cef_quit_message_loop(); });
  });
  cef_run_message_loop();
  quitter.join();
  EXPECT_FALSE(ran);
}

TEST_F(MessageLoop, PostsFromAnotherThreadWhileTheLoopWaitsForADelayedTask) {
  start();
  // The loop sleeps on this due time; only the poster's last task ends it, so the poster can
  // never miss the running loop.
  post(
      TID_UI, [] {}, 60 * 60 * 1000);
  std::thread poster([] {
    while (!is_message_loop_running()) {
      std::this_thread::yield();
    }
    // Enough to make the queue's storage move while the loop sleeps on the first due time.
    for (int i = 0; i < 1000; ++i) {
      post(
          TID_UI, [] {}, 60 * 60 * 1000);
    }
    post(TID_UI, [] { cef_quit_message_loop(); });
  });
  cef_run_message_loop();
  poster.join();
}

TEST_F(MessageLoop, CurrentlyOnKnowsTheUiAndIoThreads) {
  start();
  struct Seen {
    int ui_on_ui = -1, io_on_ui = -1, ui_on_io = -1, io_on_io = -1;
    std::thread::id io_thread;
  } seen;
  const auto ui_thread = std::this_thread::get_id();
  post(TID_UI, [&] {
    seen.ui_on_ui = cef_currently_on(TID_UI);
    seen.io_on_ui = cef_currently_on(TID_IO);
    post(TID_IO, [&] {
      seen.ui_on_io = cef_currently_on(TID_UI);
      seen.io_on_io = cef_currently_on(TID_IO);
      seen.io_thread = std::this_thread::get_id();
      // Back to the UI thread, as an engine's callbacks would.
      EXPECT_EQ(post(TID_UI, [] { cef_quit_message_loop(); }), 1);
    });
  });
  cef_run_message_loop();
  EXPECT_EQ(seen.ui_on_ui, 1);
  EXPECT_EQ(seen.io_on_ui, 0);
  EXPECT_EQ(seen.ui_on_io, 0);
  EXPECT_EQ(seen.io_on_io, 1);
  EXPECT_NE(seen.io_thread, ui_thread);

  int other_ui = -1, other_io = -1;
  std::thread([&] {
    other_ui = cef_currently_on(TID_UI);
    other_io = cef_currently_on(TID_IO);
  }).join();
  // A thread that is neither the UI nor the IO thread is on neither.
  EXPECT_EQ(other_ui, 0);
  EXPECT_EQ(other_io, 0);
  // No task runs on a file thread here, so the calling thread is not on it.
  EXPECT_EQ(cef_currently_on(TID_FILE_BACKGROUND), 0);
}

TEST_F(MessageLoop, DelayedIoTasksRunInDueOrder) {
  start();
  std::vector<int> order;  // touched on the IO thread only, read after the loop
  post(
      TID_IO, [&] { order.push_back(2); }, 20);
  // Posted after the 20 ms task but due now, so it runs first on the IO thread.
  post(TID_IO, [&] { order.push_back(1); });
  post(
      TID_IO,
      [&] {
        order.push_back(3);
        post(TID_UI, [] { cef_quit_message_loop(); });
      },
      40);
  cef_run_message_loop();
  cef_shutdown();  // joins the IO thread before `order` is read
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(MessageLoop, DoMessageLoopWorkRunsWhatIsDue) {
  start();
  int ran = 0;
  post(TID_UI, [&] { ++ran; });
  post(
      TID_UI, [&] { ++ran; }, 60 * 60 * 1000);
  // Runs only the task that is due and returns without waiting for the hour-long one.
  cef_do_message_loop_work();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace vt::standin::testing
