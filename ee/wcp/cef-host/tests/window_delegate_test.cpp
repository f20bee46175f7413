// The sign-in window's delegate over the stand-in, without a sign-in around it: what its focus
// enforcement does once the window has gone.
#include "window_delegate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <standin/control.h>

#include <memory>

#include "include/capi/cef_app_capi.h"
#include "include/capi/cef_task_capi.h"
#include "include/capi/views/cef_browser_view_capi.h"
#include "include/capi/views/cef_window_capi.h"

#include "cef_util/cef_handler.h"
#include "log/testing/log_capture.h"
#include "sign_in_page.h"

namespace vt::cef_host {
namespace {

using ::testing::IsEmpty;

// Runs a function once on the UI thread.
class RunTask {
 public:
  using CType = cef_task_t;
  explicit RunTask(std::function<void()> body) : body_(std::move(body)) {}
  static void bind(cef_task_t& task) { bind_slot<&RunTask::execute>(task.execute); }
  void execute() noexcept { body_(); }

 private:
  std::function<void()> body_;
};

void post(std::function<void()> body, std::int64_t delay_ms = 0) {
  cef_post_delayed_task(TID_UI, make_handler<RunTask>(std::move(body)).pass(), delay_ms);
}

TEST(SignInWindow, PendingFocusCheckLeavesADestroyedWindowAlone) {
  vt::standin::reset_records();
  // The window never takes the focus, so the first check is pending when the window goes.
  vt::standin::set_desktop_script({.foreign_foreground_pid = 4242, .refuse_activations = 1000});
  vt::log::testing::LogCapture log;
  const cef_main_args_t args{};
  cef_settings_t settings{};
  settings.size = sizeof(settings);
  ASSERT_EQ(cef_initialize(&args, &settings, nullptr, nullptr), 1);

  post([] {
    cef_browser_settings_t browser_settings{};
    browser_settings.size = sizeof(browser_settings);
    // No client: nothing ends the message loop when the browser goes.
    auto view = CefRef<cef_browser_view_t>::adopt(
        cef_browser_view_create(nullptr, nullptr, &browser_settings, nullptr, nullptr, nullptr));
    auto delegate = create_window_delegate(std::make_shared<SignInPage>("about:blank"), view);
    auto window = CefRef<cef_window_t>::adopt(cef_window_create_top_level(delegate.pass()));
    window->close(window.get());
    // Due after the first focus check (150 ms), which the queue therefore runs first.
    post([] { cef_quit_message_loop(); }, 1000);
  });
  cef_run_message_loop();
  cef_shutdown();

  EXPECT_THAT(vt::standin::faults(), IsEmpty());
  EXPECT_TRUE(log.contains(vt::log::Level::Info, "vt_cef::window", "sign-in window destroyed"));
  EXPECT_TRUE(log.find("sign-in window still not focused").empty());
  EXPECT_TRUE(log.find("never took focus").empty());
  EXPECT_THAT(vt::standin::host_held_objects(), IsEmpty());
  vt::standin::set_desktop_script({});
}

}  // namespace
}  // namespace vt::cef_host
