// A whole sign-in in-process: the host over the framework stand-in (scripted page, desktop
// model) against a real gRPC daemon on the configured socket, the result read from a real pipe.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "sign_in_fixture.h"

namespace vt::cef_host {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vt::log::Level;
using vt::platform::Outcome;
using vt::standin::ScriptStep;
using namespace vt::cef_host::testing;

TEST_F(SignInTest, CompletionGivesTheUserNameAndEveryRequestCarriesTheHeader) {
  // The page asks for one script, then navigates to the completion URL, which carries the one-time
  // token ott-1.
  vt::standin::set_page_script({step(ScriptStep::Kind::request, "https://cdn.example/app.js"),
                                step(ScriptStep::Kind::navigate, std::string(COMPLETION_URL))});

  // The username comes from the daemon's token answer (user_ defaults to alice), not from the
  // login hint.
  EXPECT_EQ(run_sign_in({"--login-hint", "alice@example.com"}), Outcome::username("alice"));

  const auto requests = vt::standin::requests();
  // Three requests: the sign-in URL, the script and the completion URL.
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) {
    EXPECT_THAT(request.headers, Contains(std::pair<std::string, std::string>(
                                     "X-Vantorine-Platform-Auth-DTH", std::string(HEADER_TOKEN))))
        << request.url;
    // Each request, the script's included, carries the header token from the start answer and is
    // handled on the IO thread.
    EXPECT_TRUE(request.on_io_thread);
  }
  EXPECT_EQ(requests[0].url, SIGN_IN_URL);
  EXPECT_EQ(requests[2].url, COMPLETION_URL);
  // The completion URL is recorded as cancelled rather than loaded.
  EXPECT_EQ(requests[2].outcome, "cancelled");

  const auto windows = vt::standin::windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].width, 560);
  EXPECT_EQ(windows[0].height, 670);
  EXPECT_TRUE(windows[0].always_on_top);
  EXPECT_FALSE(windows[0].resizable);
  EXPECT_FALSE(windows[0].maximizable);
  EXPECT_FALSE(windows[0].minimizable);
  EXPECT_TRUE(windows[0].browser_view_focused);
  // Both icons are 128 pixels wide; MissingIconLeavesTheWindowWithoutOne shows both at 0 when the
  // image cannot be made.
  EXPECT_EQ(windows[0].icon_width, 128);
  EXPECT_EQ(windows[0].app_icon_width, 128);
  EXPECT_TRUE(windows[0].title.empty());

  std::vector<std::string> app_lines;
  // Collects every record of target vt_cef::app, at any level, in the order logged.
  for (const auto& record : log_.records()) {
    if (record.target == "vt_cef::app")
      app_lines.push_back(record.message);
  }
  // Exactly five lines, so any added app line fails here.
  ASSERT_EQ(app_lines.size(), 5u);
  EXPECT_EQ(app_lines[0], "starting interactive auth with login hint alice@example.com");
  // The elapsed time varies from run to run, so only the line's shape is checked.
  EXPECT_THAT(app_lines[1], ::testing::MatchesRegex("got the sign-in URL after [0-9]+ms"));
  EXPECT_THAT(std::vector(app_lines.begin() + 2, app_lines.end()),
              ElementsAre("creating the browser view", "creating the top-level window",
                          "sign-in window requested"));
  EXPECT_TRUE(log_.contains(Level::Info, "vt_cef::window", "loading the sign-in URL"));
  EXPECT_TRUE(log_.contains(Level::Info, "vt_cef::window", "sign-in window destroyed"));
  // "Some(" means the shown line carried a foreground process id;
  // ForegroundIsNoneWhenNoWindowHoldsIt covers the None case.
  EXPECT_EQ(lines(Level::Info, "vt_cef::window", "sign-in window shown, foreground_pid=Some("), 1u);
  // At least one activation change must be logged with active=1.
  EXPECT_GE(lines(Level::Info, "vt_cef::window",
                  "sign-in window activation changed: active=1 foreground_pid=Some("),
            1u);
  // The story: how it started and how it ended, with where the time went.
  EXPECT_EQ(
      lines(Level::Info, "vt_cef", "vt_cef " + std::string(PRODUCT_VERSION) + " starting, pid "),
      1u);
  // outcome_lines drops the start-up and "cleared " lines, leaving exactly this one line with its
  // four timings.
  EXPECT_THAT(outcome_lines(),
              ElementsAre(::testing::MatchesRegex(
                  "signed in as alice \\(start call [0-9]+ ms, page requested at [0-9]+ ms, "
                  "completion at [0-9]+ ms, token check [0-9]+ ms\\)")));
  // Secrets stay out of the log.
  for (const auto& record : log_.records()) {
    // Neither the header token nor the one-time token from the completion URL may appear in any
    // log message.
    EXPECT_EQ(record.message.find(HEADER_TOKEN), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find("ott-1"), std::string::npos) << record.message;
  }
}

TEST_F(SignInTest, RejectedTokenEndsWithAnError) {
  // The daemon then answers the token check with successful set to false.
  token_valid_ = false;
  vt::standin::set_page_script({step(ScriptStep::Kind::navigate, std::string(COMPLETION_URL))});
  EXPECT_EQ(run_sign_in(), Outcome::error("token validation failed"));
  EXPECT_THAT(outcome_lines(),
              ElementsAre(::testing::StartsWith("token rejected by the daemon (start call ")));
}

TEST_F(SignInTest, ClosingTheWindowCancels) {
  // The window is closed 50 ms into the page script, before any completion.
  vt::standin::set_page_script({step(ScriptStep::Kind::close_window, {}, 50)});
  EXPECT_EQ(run_sign_in(), Outcome::cancelled());
  EXPECT_TRUE(log_.contains(Level::Info, "vt_cef::handler",
                            "last browser closed; shutting the sign-in window down"));
  EXPECT_THAT(
      outcome_lines(),
      ElementsAre(::testing::StartsWith("the user closed the sign-in window (start call ")));
  EXPECT_TRUE(log_.contains(Level::Info, "vt_cef::app",
                            "starting interactive auth with login hint <none>"));
}

TEST_F(SignInTest, CompletionArrivingAfterTheBrowserClosedChangesNothing) {
  // In flight when the user closed the window: the framework hands it over after
  // on_before_close, without a browser or frame.
  vt::standin::set_page_script({step(ScriptStep::Kind::late_request, std::string(COMPLETION_URL)),
                                step(ScriptStep::Kind::close_window, {}, 20)});

  // The late completion must not turn the cancellation into a sign-in.
  EXPECT_EQ(run_sign_in(), Outcome::cancelled());

  const auto requests = vt::standin::requests();
  // The sign-in URL and the late completion, which is still cancelled and still carries the
  // header.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].url, COMPLETION_URL);
  EXPECT_EQ(requests[1].outcome, "cancelled");
  EXPECT_THAT(requests[1].headers,
              Contains(std::pair<std::string, std::string>("X-Vantorine-Platform-Auth-DTH",
                                                           std::string(HEADER_TOKEN))));
}

// The credential provider cancels while the daemon sits on a call, or the window is closed then:
// the cancellation wins at once; the daemon's answer, if ever, changes nothing.
TEST_F(SignInTest, CancelWinsWhileTheDaemonSitsOnTheStart) {
  // The start call is received and never answered.
  start_stalls_ = true;
  int control[2];
  ASSERT_EQ(::pipe2(control, O_CLOEXEC), 0);
  // The provider thread writes the cancel byte once the daemon holds the start call, so the
  // cancellation arrives while that call is pending.
  std::thread provider = cancel_after_calls(control[1], 1);

  // The read end is handed to the host as --cancel-pipe; the test keeps the write end and closes
  // it after the thread has written.
  EXPECT_EQ(run_sign_in({"--cancel-pipe", std::to_string(control[0])}), Outcome::cancelled());
  provider.join();
  ::close(control[1]);
  // The start call never returned a URL, so no window was made.
  EXPECT_THAT(vt::standin::windows(), IsEmpty());
  EXPECT_TRUE(log_.contains(Level::Info, "vt_cef::app",
                            "the sign-in ended before the sign-in window was opened"));
  // The abandoned call leaves no failure line in the log.
  EXPECT_TRUE(log_.find("sys_auth_start_async failed").empty());
}

TEST_F(SignInTest, CancelWinsWhileTheDaemonSitsOnTheTokenCheck) {
  token_stalls_ = true;
  int control[2];
  ASSERT_EQ(::pipe2(control, O_CLOEXEC), 0);
  vt::standin::set_page_script({step(ScriptStep::Kind::navigate, std::string(COMPLETION_URL))});
  // Two calls, the start and the token check, so the cancellation arrives while the token check is
  // pending.
  std::thread provider = cancel_after_calls(control[1], 2);

  EXPECT_EQ(run_sign_in({"--cancel-pipe", std::to_string(control[0])}), Outcome::cancelled());
  provider.join();
  ::close(control[1]);
  // The handler sees the cancel byte and asks the window to close.
  EXPECT_TRUE(log_.contains(Level::Info, "vt_cef::handler",
                            "credential provider asked the window to close"));
  EXPECT_THAT(
      outcome_lines(),
      ElementsAre(::testing::StartsWith("cancelled by the credential provider (start call ")));
}

TEST_F(SignInTest, ClosingTheWindowWinsWhileTheDaemonSitsOnTheTokenCheck) {
  token_stalls_ = true;
  vt::standin::set_page_script({step(ScriptStep::Kind::navigate, std::string(COMPLETION_URL)),
                                step(ScriptStep::Kind::close_window, {}, 50)});
  // Closing the window 50 ms after the completion also ends as cancelled while the token check
  // stalls.
  EXPECT_EQ(run_sign_in(), Outcome::cancelled());
}

// A daemon that never answers runs into the call's deadline (shortened here): an error the
// credential provider can show, with the deadline's status text.
TEST_F(SignInTest, DaemonCallsEndAtTheirDeadline) {
  // Both deadlines are 300 ms for this object's scope, so the stalled calls fail quickly.
  const ScopedDaemonDeadlines deadlines(std::chrono::milliseconds(300),
                                        std::chrono::milliseconds(300));
  // The same error text is expected whichever of the two calls runs out.
  const Outcome expired = Outcome::error(
      "code: 'Deadline expired before operation could complete', source: no answer from the "
      "daemon before the deadline");
  start_stalls_ = true;
  EXPECT_EQ(run_sign_in(), expired);
  // Exactly one error line for the stalled start call.
  EXPECT_EQ(lines(Level::Error, "vt_cef::app", "sys_auth_start_async failed: code: 'Deadline"), 1u);

  start_stalls_ = false;
  token_stalls_ = true;
  vt::standin::reset_records();
  // The second run gets past the start call and stalls at the token check.
  vt::standin::set_page_script({step(ScriptStep::Kind::navigate, std::string(COMPLETION_URL))});
  EXPECT_EQ(run_sign_in(), expired);
}

// What comes from outside (the daemon's answers, the command line) cannot change what the host
// does: one row per way it was tried.
TEST_F(SignInTest, UnusableHeaderTokenEndsTheSignInAtTheStart) {
  // Three unusable values: a CR LF that would add a header line, an embedded null (the length 8
  // keeps the null and tail) and a DEL character.
  for (const std::string& token :
       {std::string("dth\r\nX-Injected: 1"), std::string("dth\0tail", 8), std::string("dth\x7f")}) {
    header_token_ = token;
    vt::standin::reset_records();
    // Each ends with the fixed unusable-token text and without a window.
    EXPECT_EQ(run_sign_in(), Outcome::error(std::string(UNUSABLE_HEADER_TOKEN_TEXT)));
    EXPECT_THAT(vt::standin::windows(), IsEmpty());
  }
  // log_ spans all three runs, and none of them may have logged the injected header name.
  for (const auto& record : log_.records())
    EXPECT_EQ(record.message.find("X-Injected"), std::string::npos) << record.message;
}

// An empty field value is a valid header value: it goes out as given.
TEST_F(SignInTest, EmptyHeaderTokenIsSentAsAnEmptyValue) {
  header_token_.clear();
  vt::standin::set_page_script({step(ScriptStep::Kind::navigate, std::string(COMPLETION_URL))});
  EXPECT_EQ(run_sign_in(), Outcome::username("alice"));
  const auto requests = vt::standin::requests();
  ASSERT_FALSE(requests.empty());
  for (const auto& request : requests) {
    // Every request carries the header, with an empty value.
    EXPECT_THAT(request.headers,
                Contains(std::pair<std::string, std::string>("X-Vantorine-Platform-Auth-DTH", "")))
        << request.url;
  }
}

TEST_F(SignInTest, OutcomesTooLargeForAFrameStillGiveOneReadableFrame) {
  // run_sign_in reads the frame with the credential provider's own limit.
  user_ = std::string(70'000, 'u');
  vt::standin::set_page_script({step(ScriptStep::Kind::navigate, std::string(COMPLETION_URL))});
  EXPECT_EQ(run_sign_in(), Outcome::error(std::string(vt::platform::USER_NAME_TOO_LONG_TEXT)));

  // Control characters grow sixfold once escaped into the status text ("\\u0001").
  Answer failing;
  // 14 is the gRPC UNAVAILABLE code, whose status text is checked below.
  failing.status_code = 14;
  // 15,000 control characters become 90,000 once each is escaped into six, so the text has to be
  // cut.
  failing.status_message = std::string(15'000, '\x01');
  start_failure_ = failing;
  vt::standin::reset_records();
  const Outcome outcome = run_sign_in();
  EXPECT_EQ(outcome.kind(), Outcome::Kind::error);
  EXPECT_TRUE(outcome.text().starts_with("code: 'The service is currently unavailable'"));
  // A cut text ends with the ellipsis U+2026.
  EXPECT_TRUE(outcome.text().ends_with("\u2026"));
}

TEST_F(SignInTest, LoginHintThatLooksLikeASwitchReachesTheDaemonAsItIs) {
  for (const std::string_view hint :
       {"alice@example.com --type=x", "x -type=gpu", "--type=renderer"}) {
    vt::standin::reset_records();
    vt::standin::set_page_script({step(ScriptStep::Kind::navigate, std::string(COMPLETION_URL))});
    EXPECT_EQ(run_sign_in({"--login-hint", std::string(hint)}), Outcome::username("alice")) << hint;
    const auto calls = daemon_->calls();
    // daemon_ keeps every run's calls, one start and one token check each, so the count stays even
    // and the second-to-last call is this run's start.
    ASSERT_EQ(calls.size() % 2, 0u);
    sys_auth::InteractiveAuthAsyncRequest request;
    ASSERT_TRUE(request.ParseFromString(calls[calls.size() - 2].body));
    // The hint arrives exactly as given, switch text included.
    EXPECT_EQ(request.login_hint(), hint);
  }
}

TEST_F(SignInTest, PageLoadsWhenTheBrowserComesAfterTheWindow) {
  vt::standin::defer_browser_creation(true);
  vt::standin::set_page_script({step(ScriptStep::Kind::navigate, std::string(COMPLETION_URL))});

  EXPECT_EQ(run_sign_in(), Outcome::username("alice"));

  const auto requests = vt::standin::requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].url, SIGN_IN_URL);
  EXPECT_TRUE(log_.contains(Level::Info, "vt_cef::window",
                            "no browser yet; the sign-in URL loads once it exists"));
  // The URL is loaded once, after the browser appears.
  EXPECT_EQ(lines(Level::Info, "vt_cef::window", "loading the sign-in URL"), 1u);
  EXPECT_TRUE(log_.find("no main frame").empty());
}

TEST_F(SignInTest, ControlPipeEndingAfterShutdownLeavesTheFrameworkAlone) {
  int control[2];
  ASSERT_EQ(::pipe2(control, O_CLOEXEC), 0);
  vt::standin::set_page_script({step(ScriptStep::Kind::navigate, std::string(COMPLETION_URL))});

  // The cancel pipe is passed but stays silent for the whole run.
  EXPECT_EQ(run_sign_in({"--cancel-pipe", std::to_string(control[0])}), Outcome::username("alice"));

  // The framework is shut down; the credential provider only now asks to cancel. The watcher
  // wakes, finds the outcome written, and must not call into the framework any more.
  ASSERT_EQ(::write(control[1], "x", 1), 1);
  // No events are requested: poll still reports POLLERR on the write end once the read end is
  // closed.
  pollfd writer{control[1], 0, 0};
  // The watcher closes its end when it is done: the writer's end then reports an error.
  ASSERT_EQ(::poll(&writer, 1, 30'000), 1);
  EXPECT_TRUE(writer.revents & POLLERR);
  ::close(control[1]);
  // The watcher still logs the request exactly once.
  EXPECT_EQ(lines(Level::Info, "vt_cef::handler", "credential provider asked the window to close"),
            1u);
}

TEST_F(SignInTest, ForegroundIsNoneWhenNoWindowHoldsIt) {
  // 1000 refused activations keep the window from ever coming to the front, so no foreground
  // process is known.
  vt::standin::set_desktop_script({.refuse_activations = 1000});
  vt::standin::set_page_script({step(ScriptStep::Kind::close_window, {}, 50)});
  EXPECT_EQ(run_sign_in(), Outcome::cancelled());
  EXPECT_TRUE(
      log_.contains(Level::Info, "vt_cef::window", "sign-in window shown, foreground_pid=None"));
}

// Focus enforcement against the desktop model, one scenario per row.
struct FocusCase {
  const char* name;
  // How the desktop model reacts to activations, focus and topmost changes in this case.
  vt::standin::DesktopScript desktop;
  // Delay before the page script closes the window, which bounds how many checks can run.
  int close_after_ms;
  std::size_t still_not_focused;  // "retry 0", "retry 1", ... in this order
  // Expected count of "holds the foreground" lines.
  std::size_t holds_foreground;
  // Expected count of never-focused warnings.
  std::size_t warnings;
  // Activate calls on the window in total; as PushedOffTheTop's list shows, the first follows
  // show.
  int activate_calls;
  // The window's first calls that put it in front, in order (none: not checked).
  std::vector<std::string> first_front_calls = {};
};

// Each case runs with the whole sign-in fixture.
class FocusTest : public SignInTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(FocusTest, ChecksReactivateAndWarnAsTheDesktopBehaves) {
  const FocusCase& c = GetParam();
  vt::standin::set_desktop_script(c.desktop);
  vt::standin::set_page_script({step(ScriptStep::Kind::close_window, {}, c.close_after_ms)});

  EXPECT_EQ(run_sign_in(), Outcome::cancelled());

  std::vector<std::string> retries;
  for (const auto& record : log_.records()) {
    if (record.target == "vt_cef::foreground" &&
        record.message.starts_with("sign-in window still not focused, retry ")) {
      // Only the text before the first colon is compared, so what follows it may vary.
      retries.push_back(record.message.substr(0, record.message.find(':')));
    }
  }
  std::vector<std::string> expected_retries;
  for (std::size_t n = 0; n < c.still_not_focused; ++n)
    expected_retries.push_back("sign-in window still not focused, retry " + std::to_string(n));
  EXPECT_EQ(retries, expected_retries);
  EXPECT_EQ(lines(Level::Info, "vt_cef::foreground", "sign-in window holds the foreground after "),
            c.holds_foreground);
  EXPECT_EQ(lines(Level::Warn, "vt_cef::foreground",
                  "sign-in window is visible but never took focus \u2014 keystrokes are going "
                  "elsewhere: handle=0x"),
            c.warnings);
  const auto windows = vt::standin::windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].activate_calls, c.activate_calls);
  // Only the first calls are compared; later ones are not checked.
  if (!c.first_front_calls.empty()) {
    ASSERT_GE(windows[0].front_calls.size(), c.first_front_calls.size());
    EXPECT_EQ(std::vector(windows[0].front_calls.begin(),
                          windows[0].front_calls.begin() +
                              static_cast<std::ptrdiff_t>(c.first_front_calls.size())),
              c.first_front_calls);
  }
  // The checks come at the fixed growing intervals, and never more than five of them.
  const std::vector<std::int64_t> schedule = {150, 400, 900, 1800, 3000};
  // The delays of the posted checks must be a leading part of the schedule: with three checks,
  // 150, 400 and 900.
  const auto delays = vt::standin::delayed_post_delays();
  ASSERT_LE(delays.size(), schedule.size());
  EXPECT_EQ(delays, std::vector(schedule.begin(),
                                schedule.begin() + static_cast<std::ptrdiff_t>(delays.size())));
  if (c.warnings > 0) {
    // A warning comes only after all five checks have run.
    EXPECT_EQ(delays, schedule);
  }
}

// After the desktop, each case gives close time in ms, retry lines, holds lines, warnings and
// activate calls. The five delays add up to 6250 ms, so the 6600 ms cases leave room for all five
// checks if each is posted after the previous one; ClosedBeforeTheFirstCheck closes at 60 ms,
// before the first check at 150 ms.
INSTANTIATE_TEST_SUITE_P(
    Desktop, FocusTest,
    ::testing::Values(
        FocusCase{"ActiveAtOnce", {}, 300, 0, 0, 0, 1},
        FocusCase{"ActiveBeforeTheFirstCheck", {.activation_delay_ms = 50}, 300, 0, 1, 0, 1},
        FocusCase{"ClosedBeforeTheFirstCheck",
                  {.foreign_foreground_pid = 4242, .refuse_activations = 1000},
                  60,
                  0,
                  0,
                  0,
                  1},
        FocusCase{"ActiveOnceThenLost",
                  {.foreign_foreground_pid = 4242, .steal_focus = 1},
                  500,
                  1,
                  0,
                  0,
                  2},
        // Active for a moment at every activation: never holds the focus, yet no warning.
        FocusCase{"ActiveOnceThenAlwaysTakenBack",
                  {.foreign_foreground_pid = 4242, .steal_focus = 1000},
                  6600,
                  5,
                  0,
                  0,
                  6},
        // Pushed off the top: made always-on-top again before it is brought to the top.
        FocusCase{"PushedOffTheTop",
                  {.foreign_foreground_pid = 4242, .refuse_activations = 1000, .drop_topmost = 1},
                  600,
                  2,
                  0,
                  0,
                  3,
                  {"set_always_on_top 1", "show", "activate", "set_always_on_top 1", "bring_to_top",
                   "activate", "bring_to_top", "activate"}},
        FocusCase{"NeverActive",
                  {.foreign_foreground_pid = 4242, .refuse_activations = 1000},
                  6600,
                  5,
                  0,
                  1,
                  6}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vt::cef_host

namespace vt::cef_host {
namespace {

// When the framework cannot make a part of the window, the sign-in ends instead of waiting for
// a window that never comes (or goes on, for a missing icon).
struct MissingPartCase {
  const char* name;
  const char* failing_call;
  // nullptr when no specific error line is checked.
  const char* error_line;  // target "vt_cef::app" or "vt_cef::window"
  // Whether the window is still shown, which decides between cancelled and the creation error.
  bool window_shown;
};

class MissingPartTest : public SignInTest, public ::testing::WithParamInterface<MissingPartCase> {};

TEST_P(MissingPartTest, EndsWithAnErrorOrGoesOnWithoutIt) {
  const MissingPartCase& c = GetParam();
  vt::standin::fail_next_call(c.failing_call);
  vt::standin::set_page_script({step(ScriptStep::Kind::close_window, {}, 50)});

  const Outcome outcome = run_sign_in();

  if (c.window_shown) {
    EXPECT_EQ(outcome, Outcome::cancelled());
  } else {
    EXPECT_EQ(outcome, Outcome::error("could not create the sign-in window"));
    EXPECT_TRUE(log_.contains(Level::Error, "vt_cef::app", "could not create the sign-in window"));
  }
  if (c.error_line != nullptr) {
    // Exactly one record holds the error line.
    EXPECT_EQ(log_.find(c.error_line).size(), 1u) << c.error_line;
  }
  const auto windows = vt::standin::windows();
  // Shown means a window exists and had at least one show call.
  const bool shown = !windows.empty() && windows[0].show_calls > 0;
  EXPECT_EQ(shown, c.window_shown);
}

// Only a missing icon lets the sign-in go on to a shown window.
INSTANTIATE_TEST_SUITE_P(
    Framework, MissingPartTest,
    ::testing::Values(MissingPartCase{"NoBrowserView", "cef_browser_view_create",
                                      "browser_view_create returned no view", false},
                      MissingPartCase{"NoWindow", "cef_window_create_top_level", nullptr, false},
                      MissingPartCase{"NoIcon", "cef_image_create", nullptr, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SignInTest, WindowWithoutBrowserViewIsNeverFilledOrShown) {
  // The same failure as NoBrowserView, checked here for what becomes of the window.
  vt::standin::fail_next_call("cef_browser_view_create");
  EXPECT_EQ(run_sign_in(), Outcome::error("could not create the sign-in window"));
  EXPECT_TRUE(log_.contains(Level::Error, "vt_cef::window",
                            "sign-in window created without a window or a browser view"));
  const auto windows = vt::standin::windows();
  // The window itself is made, but it gets no child view and no icon.
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].child_views, 0);
  EXPECT_EQ(windows[0].icon_width, 0);
}

TEST_F(SignInTest, WithoutAMainFrameTheEmptyWindowStaysUntilTheUserClosesIt) {
  // The main frame lookup fails, so the sign-in URL has nowhere to load.
  vt::standin::fail_next_call("get_main_frame");
  // Nothing is loaded, so no page script runs: the user closes the window.
  std::thread user([] {
    // Polls every 5 ms until the window was created and the desktop has a top window, then waits
    // 100 ms and closes it as the user would.
    while (vt::standin::call_count("cef_window_create_top_level") == 0 ||
           vt::standin::desktop_state().top == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vt::standin::request_window_close(vt::standin::desktop_state().top);
  });
  EXPECT_EQ(run_sign_in(), Outcome::cancelled());
  user.join();
  EXPECT_TRUE(
      log_.contains(Level::Error, "vt_cef::window", "no main frame to load the sign-in URL into"));
  // No request was made, since nothing was loaded.
  EXPECT_THAT(vt::standin::requests(), IsEmpty());
}

TEST_F(SignInTest, MissingIconLeavesTheWindowWithoutOne) {
  vt::standin::fail_next_call("cef_image_create");
  vt::standin::set_page_script({step(ScriptStep::Kind::close_window, {}, 50)});
  EXPECT_EQ(run_sign_in(), Outcome::cancelled());
  const auto windows = vt::standin::windows();
  ASSERT_EQ(windows.size(), 1u);
  // Both icon widths stay 0, yet the window is still shown once.
  EXPECT_EQ(windows[0].icon_width, 0);
  EXPECT_EQ(windows[0].app_icon_width, 0);
  EXPECT_EQ(windows[0].show_calls, 1);
}

}  // namespace
}  // namespace vt::cef_host
