// The browser client over the stand-in's threads: header injection, the completion URL, the
// list of browsers and the end of the sign-in.
#include "handler/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <utility>

#include "include/capi/cef_life_span_handler_capi.h"
#include "include/capi/cef_request_handler_capi.h"
#include "include/capi/cef_resource_request_handler_capi.h"

#include "cef_util/cef_string.h"
#include "handler/client_state.h"
#include "handler/completion.h"
#include "handler/resource_request_handler.h"
#include "handler/result_slot.h"
#include "handler/tests/test_doubles.h"
#include "handler/token_check.h"
#include "lockdown/handlers.h"
#include "log/testing/log_capture.h"

namespace vt::cef_host {
namespace {

using testing::announce_created;
using testing::frame_bytes;
using testing::load_resource;
using testing::make_browser;
using testing::make_request;
using testing::read_to_end;
using testing::SignInParts;
using vt::log::Level;

using vt::log::testing::LogCapture;
using vt::platform::Outcome;

// A URL with the completion prefix and a token. The token text is checked below never to reach the
// log.
constexpr std::string_view COMPLETION_URL = "vantorine-signin://done?vt-auth-ia-token=one-time";

// Counts validator calls within a test. SetUp resets it, since the validator is a plain function
// with no room for per-test state.
std::atomic<int> token_checks{0};
// Every completion validates as user abc, whatever the URL. The stop token is ignored, so a check
// here never ends early.
TokenCheckOutcome validated_as_abc(std::string_view /*url*/, std::stop_token /*stop*/) {
  ++token_checks;
  return TokenValidated{"abc"};
}

// Each test of this fixture holds validator_, set to validated_as_abc, so token checks land in the
// counter above.
class Client : public testing::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    token_checks = 0;
  }

  ScopedTokenValidator validator_{&validated_as_abc};
};

// One URL case. completion says whether the URL should end the sign-in. refused_by_lockdown marks
// the other URLs that are still cancelled.
struct UrlCase {
  const char* name;
  std::string url;
  bool completion;
  // A main-frame request (what cef_request_create makes) that is not the completion goes on
  // only to a page the lockdown allows.
  bool refused_by_lockdown = false;
};

class RequestUrls : public Client, public ::testing::WithParamInterface<UrlCase> {};

// Every case gets the header token, whether it completes or is cancelled. A completion runs
// exactly one token check and empties the result slot; any other URL leaves the handle in the
// slot.
TEST_P(RequestUrls, HeaderOnEveryRequestAndOnlyTheCompletionPrefixCompletes) {
  SignInParts sign_in(false);
  CefRef<cef_request_t> request;
  const cef_return_value_t answer = load_resource(sign_in.client.get(), GetParam().url, &request);

  // RV_CANCEL both for a completion, which is dealt with here rather than loaded, and for a URL
  // the lockdown refuses.
  EXPECT_EQ(answer,
            GetParam().completion || GetParam().refused_by_lockdown ? RV_CANCEL : RV_CONTINUE);
  EXPECT_EQ(testing::headers_of(request), (std::vector<std::pair<std::string, std::string>>{
                                              {"X-Vantorine-Platform-Auth-DTH", "header-token"}}));
  EXPECT_EQ(token_checks.load(), GetParam().completion ? 1 : 0);
  EXPECT_EQ(sign_in.state->lock().result_pipe().holds_handle(), !GetParam().completion);
}

// The prefix match is exact and case-sensitive. The prefix inside a query string does not
// complete, nor does a URL one character short or one with other capitals. The bare prefix does.
INSTANTIATE_TEST_SUITE_P(
    Urls, RequestUrls,
    ::testing::Values(
        UrlCase{"page", "https://login.example/sign-in?x=1", false},
        UrlCase{"other_host", "http://127.0.0.1:8080/api", false},
        UrlCase{"prefix_elsewhere", "https://a.example/?next=vantorine-signin://x", false},
        UrlCase{"shorter_than_prefix", "vantorine-signin:/", false, true},
        UrlCase{"other_case", "Vantorine-Signin://done?vt-auth-ia-token=t", false, true},
        UrlCase{"empty", "", false, true}, UrlCase{"exact_prefix", "vantorine-signin://", true},
        UrlCase{"completion", std::string(COMPLETION_URL), true}),
    [](const auto& test) { return std::string(test.param.name); });

// A header of the same name in lower case, set before the load, is overwritten rather than added.
// One header remains, and its value is the sign-in's token.
TEST_F(Client, HeaderSetByThePageIsReplaced) {
  SignInParts sign_in(false);
  const auto request = testing::make_request("https://login.example/");
  {
    const CefString name("x-vantorine-platform-auth-dth");
    const CefString value("forged");
    request->set_header_by_name(request.get(), name.get(), value.get(), 1);
  }
  EXPECT_EQ(testing::load_request(sign_in.client.get(), request), RV_CONTINUE);
  const auto headers = testing::headers_of(request);
  ASSERT_EQ(headers.size(), 1U);
  EXPECT_EQ(headers[0].second, "header-token");
}

// With no browser, frame or request, the resource handler continues and leaves the slot untouched.
TEST_F(Client, NullRequestPassesUnchanged) {
  SignInParts sign_in(false);
  const auto handler = CefRef<cef_request_handler_t>::adopt(
      sign_in.client->get_request_handler(sign_in.client.get()));
  const auto resource =
      CefRef<cef_resource_request_handler_t>::adopt(handler->get_resource_request_handler(
          handler.get(), nullptr, nullptr, nullptr, 1, 0, nullptr, nullptr));
  EXPECT_EQ(resource->on_before_resource_load(resource.get(), nullptr, nullptr, nullptr, nullptr),
            RV_CONTINUE);
  EXPECT_TRUE(sign_in.state->lock().result_pipe().holds_handle());
}

// A completion seen on the IO thread writes the validated user, cancels the load and gives the
// browser one forced close.
TEST_F(Client, CompletionOnTheIoThreadWritesTheOutcomeAndClosesTheBrowser) {
  LogCapture capture;
  SignInParts sign_in(false);
  announce_created(sign_in.life_span, sign_in.browser);
  std::atomic<int> answer{-1};
  // The client is captured by value, so the posted task holds its own reference while it runs on
  // the IO thread.
  testing::post(TID_IO, [client = sign_in.client, &answer] {
    answer = load_resource(client.get(), std::string(COMPLETION_URL));
  });

  // finish yields the bytes the result pipe carried: here, the frame of the validated user.
  EXPECT_EQ(sign_in.finish(), frame_bytes(Outcome::username("abc")));
  EXPECT_EQ(answer.load(), RV_CANCEL);
  EXPECT_EQ(sign_in.closes->forced.load(), 1);
  // No record may carry the one-time token or the header token.
  for (const auto& record : capture.records()) {
    EXPECT_EQ(record.message.find("one-time"), std::string::npos) << record.message;
    EXPECT_EQ(record.message.find("header-token"), std::string::npos) << record.message;
  }
}

// Both completions run in one IO task. Each is validated and cancelled, but only the first finds
// the slot full, so one frame is written and two close requests are made.
TEST_F(Client, SecondCompletionChecksAgainWritesNothingAndIsStillCancelled) {
  SignInParts sign_in(false);
  announce_created(sign_in.life_span, sign_in.browser);
  std::promise<std::pair<int, int>> answers;
  testing::post(TID_IO, [client = sign_in.client, &answers] {
    const int first = load_resource(client.get(), std::string(COMPLETION_URL));
    const int second = load_resource(client.get(), std::string(COMPLETION_URL));
    answers.set_value({first, second});
  });
  // Both close requests are queued before the UI loop runs any of them.
  EXPECT_EQ(answers.get_future().get(), std::make_pair(int{RV_CANCEL}, int{RV_CANCEL}));

  // The second completion's outcome found the slot empty, so the pipe still holds only the first
  // frame.
  EXPECT_EQ(sign_in.finish(), frame_bytes(Outcome::username("abc")));
  EXPECT_EQ(token_checks.load(), 2);
  EXPECT_EQ(sign_in.closes->requests.load(), 2);
}

// Closing the only browser before any outcome writes cancelled and logs the shutdown line exactly
// once.
TEST_F(Client, LastBrowserClosedBeforeAnOutcomeWritesCancelled) {
  LogCapture capture;
  SignInParts sign_in(false);
  announce_created(sign_in.life_span, sign_in.browser);
  // The user closes the window.
  testing::close_window(sign_in.browser);

  EXPECT_EQ(sign_in.finish(), frame_bytes(Outcome::cancelled()));
  EXPECT_EQ(capture.count(Level::Info, "vt_cef::handler",
                          "last browser closed; shutting the sign-in window down"),
            1U);
}

// The outcome written first empties the slot. The cancelled that the last close delivers finds
// nothing, so the error frame is all the pipe holds.
TEST_F(Client, LastBrowserClosedAfterAnOutcomeWritesNothingMore) {
  SignInParts sign_in(false);
  announce_created(sign_in.life_span, sign_in.browser);
  {
    auto locked = sign_in.state->lock();
    write_result_once(locked.result_pipe(), Outcome::error("token validation failed"));
  }
  testing::close_window(sign_in.browser);

  EXPECT_EQ(sign_in.finish(), frame_bytes(Outcome::error("token validation failed")));
}

// A popup opened with this client joins the browser list. The sign-in ends only when the last
// listed browser closes.
TEST_F(Client, PopupIsListedAndTheSignInEndsWithTheLastBrowser) {
  SignInParts sign_in(false);
  announce_created(sign_in.life_span, sign_in.browser);

  // The popup keeps the framework's defaults and this same client.
  cef_client_t* popup_client = sign_in.client.share();
  cef_dictionary_value_t* extra_info = nullptr;
  int no_javascript_access = 0;
  cef_browser_settings_t settings{};
  cef_popup_features_t features{};
  features.size = sizeof(features);
  cef_window_info_t window_info{};
  window_info.size = sizeof(window_info);
  const CefString popup_url("https://login.example/popup");
  // A zero return lets the popup be created. The window info, client and extra info come back as
  // they went in.
  EXPECT_EQ(sign_in.life_span->on_before_popup(
                sign_in.life_span.get(), sign_in.browser.share(), nullptr, 1, popup_url.get(),
                nullptr, CEF_WOD_NEW_POPUP, 1, &features, &window_info, &popup_client, &settings,
                &extra_info, &no_javascript_access),
            0);
  EXPECT_EQ(window_info.window_name.str, nullptr);
  EXPECT_EQ(window_info.bounds.width, 0);
  EXPECT_EQ(popup_client, sign_in.client.get());
  EXPECT_EQ(extra_info, nullptr);
  std::shared_ptr<testing::CloseCounts> popup_closes;
  {
    // Adopting takes over the reference on_before_popup handed back in popup_client, so it is
    // released when this scope ends.
    const auto client = CefRef<cef_client_t>::adopt(popup_client);
    const auto popup_life_span =
        CefRef<cef_life_span_handler_t>::adopt(client->get_life_span_handler(client.get()));
    const auto popup = make_browser(2, popup_life_span, &popup_closes, /*popup=*/true);
    announce_created(popup_life_span, popup);
    EXPECT_EQ(sign_in.state->lock().browsers().size(), 2U);
    // Closing the popup leaves the sign-in running; closing the window then ends it.
    testing::close_window(popup);
  }
  // The check runs as a task on the UI thread. It holds only a weak pointer, so the task does not
  // keep the record alive.
  testing::post(TID_UI, [weak = std::weak_ptr<ClientState>(sign_in.state)] {
    const auto state = weak.lock();
    auto locked = state->lock();
    EXPECT_EQ(locked.browsers().size(), 1U);
    EXPECT_TRUE(locked.result_pipe().holds_handle());
    auto main_browser = locked.browsers().front();
    // The lock is released before the close. Closing the last browser delivers an outcome, which
    // takes the state lock again, and a second lock on one thread ends the process.
    locked.unlock();
    testing::close_window(main_browser);
  });

  EXPECT_EQ(sign_in.finish(), frame_bytes(Outcome::cancelled()));
  // Each browser got one close request: the popup its own, and the window its own.
  EXPECT_EQ(popup_closes->requests.load(), 1);
  EXPECT_EQ(sign_in.closes->requests.load(), 1);
}

// Closing the main window ends the sign-in even with a popup still open. The popup is closed by
// force and the pipe gets cancelled.
TEST_F(Client, ClosingTheWindowEndsTheSignInAndItsPopups) {
  SignInParts sign_in(false);
  announce_created(sign_in.life_span, sign_in.browser);
  std::shared_ptr<testing::CloseCounts> popup_closes;
  announce_created(sign_in.life_span,
                   make_browser(2, sign_in.life_span, &popup_closes, /*popup=*/true));

  // The user closes the sign-in window; the popup stays open by itself.
  testing::post(TID_UI, [browser = sign_in.browser] { testing::close_window(browser); });

  EXPECT_EQ(sign_in.finish(), frame_bytes(Outcome::cancelled()));
  EXPECT_EQ(popup_closes->forced.load(), 1);
}

// A cancel that comes before any browser exists writes at once. The browser created afterwards is
// closed by force as soon as it is announced.
TEST_F(Client, CancelledBeforeTheBrowserExistsClosesItOnCreation) {
  SignInParts sign_in(false);
  // The cancellation arrives first: it writes, and its close request finds no browser.
  deliver_outcome(sign_in.state->lock(), Outcome::cancelled());
  announce_created(sign_in.life_span, sign_in.browser);

  EXPECT_EQ(sign_in.finish(), frame_bytes(Outcome::cancelled()));
  EXPECT_EQ(sign_in.closes->forced.load(), 1);
}

// Calls the client's and its handlers' callbacks with default or null arguments and checks each
// answer. Every reference passed in must be released.
TEST_F(Client, DefaultCallbacksAnswerTheDefaultAndReleaseTheirArguments) {
  SignInParts sign_in(false);
  cef_client_t* client = sign_in.client.get();
  EXPECT_EQ(client->get_audio_handler(client), nullptr);
  EXPECT_EQ(client->get_display_handler(client), nullptr);
  EXPECT_EQ(client->get_find_handler(client), nullptr);
  EXPECT_EQ(client->get_focus_handler(client), nullptr);
  EXPECT_EQ(client->get_frame_handler(client), nullptr);
  EXPECT_EQ(client->get_load_handler(client), nullptr);
  EXPECT_EQ(client->get_print_handler(client), nullptr);
  EXPECT_EQ(client->get_render_handler(client), nullptr);
  // The lockdown's handlers: a new one per call, each handed over with its one reference.
  EXPECT_TRUE(CefRef<cef_command_handler_t>::adopt(client->get_command_handler(client)));
  EXPECT_TRUE(CefRef<cef_context_menu_handler_t>::adopt(client->get_context_menu_handler(client)));
  EXPECT_TRUE(CefRef<cef_dialog_handler_t>::adopt(client->get_dialog_handler(client)));
  EXPECT_TRUE(CefRef<cef_download_handler_t>::adopt(client->get_download_handler(client)));
  EXPECT_TRUE(CefRef<cef_drag_handler_t>::adopt(client->get_drag_handler(client)));
  EXPECT_TRUE(CefRef<cef_permission_handler_t>::adopt(client->get_permission_handler(client)));
  EXPECT_TRUE(CefRef<cef_jsdialog_handler_t>::adopt(client->get_jsdialog_handler(client)));
  EXPECT_TRUE(CefRef<cef_keyboard_handler_t>::adopt(client->get_keyboard_handler(client)));
  const auto& browser = sign_in.browser;
  // A process message from the renderer is not taken: the answer is 0.
  EXPECT_EQ(
      client->on_process_message_received(client, browser.share(), nullptr, PID_RENDERER, nullptr),
      0);

  const auto life_span = sign_in.life_span;
  // do_close answers 0. The dev-tools popup leaves its out-parameter as the test set it.
  EXPECT_EQ(life_span->do_close(life_span.get(), browser.share()), 0);
  life_span->on_before_popup_aborted(life_span.get(), browser.share(), 1);
  int use_default_window = 7;
  life_span->on_before_dev_tools_popup(life_span.get(), browser.share(), nullptr, nullptr, nullptr,
                                       nullptr, &use_default_window);
  EXPECT_EQ(use_default_window, 7);

  const auto handler = CefRef<cef_request_handler_t>::adopt(client->get_request_handler(client));
  const auto request = make_request("https://login.example/");
  // Navigation and opening a URL from a tab both answer 0.
  EXPECT_EQ(
      handler->on_before_browse(handler.get(), browser.share(), nullptr, request.share(), 1, 0), 0);
  const CefString web_page("https://login.example/next");
  EXPECT_EQ(handler->on_open_urlfrom_tab(handler.get(), browser.share(), nullptr, web_page.get(),
                                         CEF_WOD_NEW_POPUP, 1),
            0);
  // No credentials are supplied and no client certificate is selected; both answer 0.
  EXPECT_EQ(handler->get_auth_credentials(handler.get(), browser.share(), nullptr, 0, nullptr, 443,
                                          nullptr, nullptr, nullptr),
            0);
  // Any code will do; the bare headers list ERR_NONE alone (a distribution fills in the rest).
  // Handled, by cancelling: never continued.
  EXPECT_EQ(handler->on_certificate_error(handler.get(), browser.share(), ERR_NONE, nullptr,
                                          nullptr, nullptr),
            1);
  EXPECT_EQ(handler->on_select_client_certificate(handler.get(), browser.share(), 0, nullptr, 443,
                                                  0, nullptr, nullptr),
            0);
  handler->on_render_view_ready(handler.get(), browser.share());
  // An unresponsive renderer answers 0. The other render-process calls return nothing to check,
  // only references to release.
  EXPECT_EQ(handler->on_render_process_unresponsive(handler.get(), browser.share(), nullptr), 0);
  handler->on_render_process_responsive(handler.get(), browser.share());
  handler->on_render_process_terminated(handler.get(), browser.share(), TS_PROCESS_CRASHED, 1,
                                        nullptr);
  handler->on_document_available_in_main_frame(handler.get(), browser.share());

  int disable_default_handling = 5;
  const auto resource =
      CefRef<cef_resource_request_handler_t>::adopt(handler->get_resource_request_handler(
          handler.get(), browser.share(), nullptr, request.share(), 1, 0, nullptr,
          &disable_default_handling));
  // disable_default_handling comes back as it was passed.
  EXPECT_EQ(disable_default_handling, 5);
  EXPECT_EQ(
      resource->get_cookie_access_filter(resource.get(), browser.share(), nullptr, request.share()),
      nullptr);
  EXPECT_EQ(
      resource->get_resource_handler(resource.get(), browser.share(), nullptr, request.share()),
      nullptr);
  resource->on_resource_redirect(resource.get(), browser.share(), nullptr, request.share(), nullptr,
                                 nullptr);
  EXPECT_EQ(resource->on_resource_response(resource.get(), browser.share(), nullptr,
                                           request.share(), nullptr),
            0);
  EXPECT_EQ(resource->get_resource_response_filter(resource.get(), browser.share(), nullptr,
                                                   request.share(), nullptr),
            nullptr);
  resource->on_resource_load_complete(resource.get(), browser.share(), nullptr, request.share(),
                                      nullptr, UR_SUCCESS, 0);
  int allow_os_execution = 1;
  resource->on_protocol_execution(resource.get(), browser.share(), nullptr, request.share(),
                                  &allow_os_execution);
  // Protocol execution is refused: allow_os_execution, set to 1, comes back as 0.
  EXPECT_EQ(allow_os_execution, 0);
  // Every reference handed over was released: TearDown finds no double left.
}

}  // namespace
}  // namespace vt::cef_host
