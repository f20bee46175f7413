#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "standin/desktop.h"
#include "test_browser_objects.h"

namespace vt::standin::testing {
namespace {

// The host's decision on the completion URL: cancelled, and the browser closed from the IO thread.
cef_return_value_t close_at_completion(cef_browser_t* b, cef_request_t* request) {
  // Every other URL continues; only the completion scheme closes the browser.
  if (!url_of(request).starts_with("vantorine-signin://")) {
    return RV_CONTINUE;
  }
  // get_host hands back a reference, which drop releases once close_browser has been asked.
  cef_browser_host_t* host = b->get_host(b);
  // A forced close, so no can-close question goes back to the host first.
  host->close_browser(host, 1);
  drop(host);
  // Recorded as "cancelled", so the completion URL is never loaded.
  return RV_CANCEL;
}

// A host's start: a browser view in a window, the URL loaded once the window exists.
class Browsers : public FrameworkTest {
 protected:
  void TearDown() override {
    // Scripts set by a test are cleared before the base teardown, so the next test starts without
    // them.
    set_page_script({});
    set_desktop_script({});
    FrameworkTest::TearDown();
  }

  // Posts the sign-in window's creation as the first task of the loop.
  void open_sign_in_window(std::string url) {
    // Sharing one event list lets client and window callbacks interleave into the single sequence
    // the tests compare.
    window_hooks->events = hooks->events;
    hooks->after_created = [this](cef_browser_t* b) {
      // The pointer passed to the hook is only borrowed; the added reference makes `browser` an
      // owned one, released in before_close.
      b->base.add_ref(&b->base);
      browser = b;
    };
    hooks->before_close = [this](cef_browser_t*) {
      // exchange clears the field before the drop, so nothing later sees a released browser;
      // quitting here ends cef_run_message_loop.
      drop(std::exchange(browser, nullptr));
      cef_quit_message_loop();
    };
    // url is captured by value because the hook runs later, while the window is being created.
    window_hooks->created = [this, url](cef_window_t* window) {
      // add_child_view takes one reference with the view, so one is added to leave the field's own
      // reference for the drop in create_view_and_window.
      view->base.base.add_ref(&view->base.base);
      window->base.add_child_view(&window->base, &view->base);
      // Checked later against a 1920 by 1080 desktop: centred at x 680, y 205.
      const cef_size_t size{560, 670};
      window->center_window(window, &size);
      cef_image_t* icon = cef_image_create();
      // A 2 by 2 BGRA bitmap is 2*2*4 = 16 bytes, the icon_pixels size the window test expects.
      const std::vector<std::uint8_t> pixels(2 * 2 * 4, 0x7F);
      EXPECT_EQ(icon->add_bitmap(icon, 1.0F, 2, 2, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_OPAQUE,
                                 pixels.data(), pixels.size()),
                1);
      window->set_window_icon(window, icon);
      window->set_always_on_top(window, 1);
      window->show(window);
      window->activate(window);
      view->base.request_focus(&view->base);
      // Kept so tests can close the window as a user would, through request_window_close.
      handle = desktop_handle(window->get_window_handle(window));
      // Browser and frame are both returned with a reference, released right after the load is
      // started.
      cef_browser_t* b = view->get_browser(view);
      ASSERT_NE(b, nullptr);
      cef_frame_t* frame = b->get_main_frame(b);
      frame->load_url(frame, Text(url).get());
      drop(frame);
      drop(b);
    };
    start([this] { create_view_and_window(); });
  }

  // The browser view with the test client, then the window that takes it (window_hooks).
  void create_view_and_window() {
    auto* client = new TestClient(hooks);
    cef_browser_settings_t settings{};
    settings.size = sizeof(settings);
    // CEF setting structs carry their own size, which must be filled in before use.
    view = cef_browser_view_create(client->pass(), nullptr, &settings, nullptr, nullptr, nullptr);
    client->release();
    auto* delegate = new TestWindowDelegate(window_hooks);
    // The created hook reads `view`, so the view must still be set while the window is created; it
    // is cleared only afterwards.
    drop(cef_window_create_top_level(delegate->pass()));
    delegate->release();
    // From here the view lives on the reference the window holds.
    drop(std::exchange(view, nullptr));
  }

  // Runs `then` on the UI thread once `count` requests have been decided.
  void when_requests(std::size_t count, std::function<void()> then) {
    // Polls on the UI thread: each task checks the count and re-posts itself, with a delay
    // argument of 1, until enough requests are decided; `then` therefore runs on the UI thread.
    post(
        TID_UI,
        [this, count, then = std::move(then)] {
          if (requests().size() >= count) {
            then();
          } else {
            // `then` is copied into each re-post because it is still needed if the count is not
            // reached.
            when_requests(count, then);
          }
        },
        1);
  }

  // Held by shared_ptr because the client and window delegate share them, and tests change them
  // after open_sign_in_window.
  std::shared_ptr<ClientHooks> hooks = std::make_shared<ClientHooks>();
  std::shared_ptr<WindowHooks> window_hooks = std::make_shared<WindowHooks>();
  cef_browser_view_t* view = nullptr;
  cef_browser_t* browser = nullptr;  // the host's list of browsers (UI thread)
  std::uint64_t handle = 0;
};

TEST_F(Browsers, SignInRoadFromWindowToCancelledCompletion) {
  // "@5" delays the scripted navigation, so the initial load is decided first.
  set_page_script(*parse_page_script("navigate vantorine-signin://done?vt-auth-ia-token=t @5"));
  hooks->decide = [](cef_browser_t* b, cef_request_t* request, cef_callback_t*) {
    // The header is set on every request, so both records are expected to carry it.
    request->set_header_by_name(request, Text("X-Test-Token").get(), Text("secret").get(), 1);
    return close_at_completion(b, request);
  };
  open_sign_in_window("https://sign-in.example/start");
  cef_run_message_loop();
  cef_shutdown();  // the IO thread has finished its work

  // Read only after cef_shutdown, once the IO thread's decisions are all in.
  const auto seen = requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].url, "https://sign-in.example/start");
  EXPECT_EQ(seen[0].outcome, "continued");
  EXPECT_TRUE(seen[0].is_navigation);
  EXPECT_TRUE(seen[0].on_io_thread);
  EXPECT_EQ(seen[0].headers,
            (std::vector<std::pair<std::string, std::string>>{{"X-Test-Token", "secret"}}));
  EXPECT_EQ(seen[1].url, "vantorine-signin://done?vt-auth-ia-token=t");
  EXPECT_EQ(seen[1].outcome, "cancelled");
  EXPECT_EQ(seen[1].headers.size(), 1u);

  // close_browser starts the close (do_close), and the window's own close then follows through to
  // on_window_destroyed.
  EXPECT_EQ(
      hooks->events->list(),
      (std::vector<std::string>{"on_window_created", "on_after_created",
                                "on_window_activation_changed 1", "do_close", "can_close",
                                "on_window_closing", "on_before_close", "on_window_destroyed"}));
}

TEST_F(Browsers, RequestInFlightAtCloseArrivesAfterwardsWithoutBrowserOrFrame) {
  // late-request issues a request that is still in flight when the window closes.
  set_page_script(*parse_page_script("late-request https://cdn.example/late.js; close-window @5"));
  hooks->decide = [this](cef_browser_t* b, cef_request_t* request, cef_callback_t*) {
    if (url_of(request) == "https://cdn.example/late.js") {
      // The late request is expected to arrive with a null browser once the browser has closed.
      hooks->events->add(b == nullptr ? "late request, no browser" : "late request, a browser");
    }
    return RV_CONTINUE;
  };
  open_sign_in_window("https://sign-in.example/start");
  hooks->before_close = [this](cef_browser_t*) {
    drop(std::exchange(browser, nullptr));
    cef_quit_message_loop();
  };
  cef_run_message_loop();
  cef_shutdown();

  const auto events = hooks->events->list();
  const auto closed = std::find(events.begin(), events.end(), "on_before_close");
  ASSERT_NE(closed, events.end());
  // The late request must be the very next event after on_before_close.
  EXPECT_EQ(std::find(closed, events.end(), "late request, no browser"), closed + 1);
  const auto seen = requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].url, "https://cdn.example/late.js");
  EXPECT_EQ(seen[1].outcome, "continued");
  EXPECT_TRUE(seen[1].on_io_thread);
}

TEST_F(Browsers, WindowIsSizedCentredOnTopShownAndFocused) {
  open_sign_in_window("https://sign-in.example/start");
  WindowInfo shown;
  // The window is captured while it is still open, because closing it sets `closed`, as the last
  // check shows.
  when_requests(1, [&] {
    ASSERT_EQ(windows().size(), 1u);
    shown = windows()[0];
    request_window_close(handle);
  });
  cef_run_message_loop();
  EXPECT_EQ(shown.handle, handle);
  EXPECT_EQ(shown.width, 560);
  EXPECT_EQ(shown.height, 670);
  // Centred on the 1920 by 1080 desktop: (1920 - 560) / 2 = 680 and (1080 - 670) / 2 = 205.
  EXPECT_EQ(shown.x, (1920 - 560) / 2);
  EXPECT_EQ(shown.y, (1080 - 670) / 2);
  EXPECT_TRUE(shown.always_on_top);
  EXPECT_TRUE(shown.visible);
  EXPECT_TRUE(shown.active);
  EXPECT_FALSE(shown.closed);
  // Never set by the host, so the window is expected not to be resizable by default.
  EXPECT_FALSE(shown.resizable);
  EXPECT_EQ(shown.show_calls, 1);
  EXPECT_EQ(shown.activate_calls, 1);
  EXPECT_EQ(shown.child_views, 1);
  EXPECT_TRUE(shown.browser_view_focused);
  EXPECT_EQ(shown.icon_width, 2);
  EXPECT_EQ(shown.icon_pixels.size(), 16u);
  EXPECT_TRUE(windows().at(0).closed);
}

TEST_F(Browsers, UserClosingTheWindowAsksTheBrowserFirst) {
  // The window asks the browser before closing; the events show can_close both before do_close and
  // again once the browser has closed.
  window_hooks->can_close = [this](cef_window_t*) {
    cef_browser_host_t* host = browser->get_host(browser);
    const int answer = host->try_close_browser(host);
    drop(host);
    return answer;
  };
  open_sign_in_window("https://sign-in.example/start");
  when_requests(1, [this] { EXPECT_TRUE(request_window_close(handle)); });
  cef_run_message_loop();

  EXPECT_EQ(
      hooks->events->list(),
      (std::vector<std::string>{
          "on_window_created", "on_after_created", "on_window_activation_changed 1", "can_close",
          "do_close", "can_close", "on_window_closing", "on_before_close", "on_window_destroyed"}));
  // Exactly the one navigation: the page has no script.
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0].outcome, "continued");
}

TEST_F(Browsers, CallsTheFrameworkForbidsAreFaults) {
  // References kept past the close so that calls on closed objects can be made afterwards.
  cef_window_t* kept_window = nullptr;
  cef_browser_t* kept_browser = nullptr;
  open_sign_in_window("https://sign-in.example/start");
  // Wraps the default created hook so the window also gets an extra reference for kept_window.
  window_hooks->created = [&, created = window_hooks->created](cef_window_t* window) {
    created(window);
    window->base.base.base.add_ref(&window->base.base.base);
    kept_window = window;
  };
  hooks->before_close = [&](cef_browser_t*) {
    kept_browser = std::exchange(browser, nullptr);
    cef_quit_message_loop();
  };
  when_requests(1, [&] {
    // Both calls from another thread are expected as faults 0 and 1.
    std::thread elsewhere([&] {
      kept_window->is_active(kept_window);
      cef_browser_host_t* host = browser->get_host(browser);
      host->try_close_browser(host);
      drop(host);
    });
    elsewhere.join();
    request_window_close(handle);
  });
  cef_run_message_loop();

  // is_valid after the close is allowed; get_host is fault 2 (after on_before_close) and is_closed
  // is fault 3 (after on_window_destroyed).
  EXPECT_EQ(kept_browser->is_valid(kept_browser), 0);  // still allowed
  drop(kept_browser->get_host(kept_browser));
  kept_window->is_closed(kept_window);
  const auto seen = faults();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_TRUE(seen[0].starts_with("call on cef_window_t #")) << seen[0];
  EXPECT_TRUE(seen[0].ends_with(" off the UI thread")) << seen[0];
  EXPECT_EQ(seen[1], "try_close_browser called off the UI thread");
  EXPECT_TRUE(seen[2].ends_with(" after on_before_close")) << seen[2];
  EXPECT_TRUE(seen[3].ends_with(" after on_window_destroyed")) << seen[3];
  drop(kept_browser);
  drop(kept_window);
  reset_records();
}

TEST_F(Browsers, AsynchronousDecisionFromAnotherThread) {
  std::thread decider;
  // The callback outlives the handler, so it gets a reference that the deciding thread releases
  // after cont.
  hooks->decide = [&decider](cef_browser_t*, cef_request_t*, cef_callback_t* callback) {
    callback->base.add_ref(&callback->base);
    decider = std::thread([callback] {
      callback->cont(callback);
      drop(callback);
    });
    return RV_CONTINUE_ASYNC;
  };
  open_sign_in_window("https://sign-in.example/start");
  when_requests(1, [this] {
    cef_browser_host_t* host = browser->get_host(browser);
    host->close_browser(host, 1);
    drop(host);
  });
  cef_run_message_loop();
  // The thread is created inside the handler during the loop; it must be joined before its
  // std::thread is destroyed.
  decider.join();
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0].outcome, "continued");
  EXPECT_TRUE(requests()[0].on_io_thread);
}

TEST_F(Browsers, OnBeforeBrowseCanBlockANavigation) {
  // Returning 1 blocks every navigation, recorded as "blocked".
  hooks->block = [](cef_request_t*) { return 1; };
  open_sign_in_window("https://blocked.example/");
  when_requests(1, [this] { EXPECT_TRUE(request_window_close(handle)); });
  cef_run_message_loop();
  ASSERT_EQ(requests().size(), 1u);
  EXPECT_EQ(requests()[0].outcome, "blocked");
}

TEST_F(Browsers, ABrowserKeptPastShutdownIsReported) {
  open_sign_in_window("https://sign-in.example/start");
  cef_browser_t* kept = nullptr;
  hooks->before_close = [&](cef_browser_t*) {
    kept = std::exchange(browser, nullptr);  // "forgets" to release it
    cef_quit_message_loop();
  };
  when_requests(1, [this] { request_window_close(handle); });
  cef_run_message_loop();
  cef_shutdown();
  const auto report = last_shutdown_report();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_NE(report[0].find("cef_browser_t"), std::string::npos) << report[0];
  begin_process();  // letting go after cef_shutdown would be a fault of its own
  drop(kept);
}

TEST_F(Browsers, DesktopRefusesStealsAndReportsTheForeground) {
  set_desktop_script(DesktopScript{4242, 1, 1, 0});
  // The desktop script makes the first activation refused and the second stolen by process 4242,
  // as the checks below show.
  window_hooks->created = [](cef_window_t* window) {
    window->show(window);
    window->activate(window);
    EXPECT_EQ(window->is_active(window), 0);  // refused
    EXPECT_EQ(vt_standin_window_process_id(vt_standin_foreground_window()), 4242u);
    window->activate(window);
    // Active for a moment, then stolen before activate returned.
    EXPECT_EQ(window->is_active(window), 0);
    EXPECT_EQ(vt_standin_window_process_id(vt_standin_foreground_window()), 4242u);
    window->activate(window);
    EXPECT_EQ(window->is_active(window), 1);
    EXPECT_EQ(vt_standin_foreground_window(), desktop_handle(window->get_window_handle(window)));
    EXPECT_EQ(vt_standin_window_process_id(vt_standin_foreground_window()),
              static_cast<std::uint32_t>(::getpid()));
    // Keeps the window alive until the posted task, which closes it and drops that reference.
    window->base.base.base.add_ref(&window->base.base.base);
    post(TID_UI, [window] {
      window->close(window);
      drop(window);
      cef_quit_message_loop();
    });
  };
  start([this] {
    auto* delegate = new TestWindowDelegate(window_hooks);
    drop(cef_window_create_top_level(delegate->pass()));
    delegate->release();
  });
  cef_run_message_loop();
  EXPECT_EQ(
      window_hooks->events->list(),
      (std::vector<std::string>{"on_window_created", "on_window_activation_changed 1",
                                "on_window_activation_changed 0", "on_window_activation_changed 1",
                                "can_close", "on_window_closing", "on_window_destroyed"}));
  // Three activate calls, of which exactly one was refused.
  EXPECT_EQ(desktop_state().activation_requests, 3);
  EXPECT_EQ(desktop_state().refused_activations, 1);
}

TEST_F(Browsers, FetchFollowsRedirectsThroughTheHandlerUntilOneIsCancelled) {
  httplib::Server server;
  std::mutex mutex;
  std::vector<std::string> tokens_seen;  // the header on each hop the server answered
  auto note = [&](const httplib::Request& request) {
    std::lock_guard lock(mutex);
    tokens_seen.push_back(request.path + " " + request.get_header_value("X-Test-Token"));
  };
  server.Get("/start", [&](const httplib::Request& request, httplib::Response& response) {
    note(request);
    // A relative Location, expected to resolve to /next?step=2 on the same origin.
    response.status = 302;
    response.set_header("Location", "next?step=2");
  });
  server.Get("/next", [&](const httplib::Request& request, httplib::Response& response) {
    note(request);
    // Redirects into the completion scheme, where close_at_completion cancels the request.
    response.status = 303;
    response.set_header("Location", "vantorine-signin://done?vt-auth-ia-token=t");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  // Bound and listening already: connections wait for the accept loop.
  std::thread serving([&] { server.listen_after_bind(); });

  set_page_script(*parse_page_script("fetch"));
  hooks->decide = [](cef_browser_t* b, cef_request_t* request, cef_callback_t*) {
    request->set_header_by_name(request, Text("X-Test-Token").get(), Text("secret").get(), 1);
    return close_at_completion(b, request);
  };
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  open_sign_in_window(origin + "/start");
  cef_run_message_loop();
  cef_shutdown();
  // The server stops only after cef_shutdown, so no fetch is still using it.
  server.stop();
  serving.join();

  const auto seen = requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].url, origin + "/start");
  EXPECT_EQ(seen[1].url, origin + "/next?step=2");
  EXPECT_EQ(seen[1].outcome, "continued");
  EXPECT_TRUE(seen[1].is_navigation);
  EXPECT_EQ(seen[2].url, "vantorine-signin://done?vt-auth-ia-token=t");
  EXPECT_EQ(seen[2].outcome, "cancelled");
  // The header set in decide reaches the server on each hop it answered; the cancelled third hop
  // never reaches it.
  EXPECT_EQ(tokens_seen, (std::vector<std::string>{"/start secret", "/next secret"}));
}

// https:// goes through the HTTP client library (on Linux a module, loaded from beside the
// stand-in on this first use): its own error text shows that it ran.
TEST_F(Browsers, HttpsFetchLoadsTheClientModule) {
  // The IO thread takes tasks in order: the completion URL's decision comes after the fetch.
  set_page_script(
      *parse_page_script("fetch https://127.0.0.1:1/; navigate vantorine-signin://done"));
  hooks->decide = [](cef_browser_t* b, cef_request_t* request, cef_callback_t*) {
    return close_at_completion(b, request);
  };
  ::testing::internal::CaptureStderr();
  open_sign_in_window("https://idp.example/");
  cef_run_message_loop();
  cef_shutdown();
  const std::string printed = ::testing::internal::GetCapturedStderr();
#if defined(_WIN32)
  // The Windows build's HTTP library has no TLS: it refuses the scheme, and the stand-in goes on.
  const std::string expected = "vt-standin: fetch failed: 'https' scheme is not supported.\n";
#else
  // A connection error on Linux shows the client module was loaded and tried the connection.
  const std::string expected = "vt-standin: fetch failed: Connection\n";
#endif
  EXPECT_NE(printed.find(expected), std::string::npos) << printed;
}

TEST_F(Browsers, PopupsAreBrowsersOfTheirOwnAndCanBeBlocked) {
  set_page_script(*parse_page_script(
      "popup https://blocked.example/; popup https://pop.example/; close-popup @5"));
  // Popups to blocked URLs are refused, so only pop.example gets a browser.
  hooks->popup = [](const std::string& url) { return url.starts_with("https://blocked") ? 1 : 0; };
  std::vector<cef_browser_t*> open;  // the host's list (UI thread)
  hooks->after_created = [&](cef_browser_t* b) {
    b->base.add_ref(&b->base);
    open.push_back(b);
  };
  hooks->before_close = [&](cef_browser_t* b) {
    auto it = std::find_if(open.begin(), open.end(), [&](cef_browser_t* entry) {
      // is_same takes a reference with its argument, so one is added for each comparison.
      b->base.add_ref(&b->base);
      return entry->is_same(entry, b) == 1;
    });
    ASSERT_NE(it, open.end());
    // The popup closes first; closing the main window then makes the main browser's before_close
    // quit the loop.
    const bool popup = (*it)->is_popup(*it) == 1;
    drop(*it);
    open.erase(it);
    if (popup) {
      request_window_close(handle);  // then the main browser
    } else {
      cef_quit_message_loop();
    }
  };
  window_hooks->events = hooks->events;
  window_hooks->created = [&](cef_window_t* window) {
    view->base.base.add_ref(&view->base.base);
    window->base.add_child_view(&window->base, &view->base);
    window->show(window);
    handle = desktop_handle(window->get_window_handle(window));
    cef_browser_t* b = view->get_browser(view);
    cef_frame_t* frame = b->get_main_frame(b);
    frame->load_url(frame, Text("https://opener.example/").get());
    drop(frame);
    drop(b);
  };
  start([this] { create_view_and_window(); });
  cef_run_message_loop();
  cef_shutdown();

  EXPECT_EQ(hooks->events->list(),
            (std::vector<std::string>{"on_window_created", "on_after_created", "on_before_popup",
                                      "on_before_popup", "on_after_created", "do_close",
                                      "on_before_close", "can_close", "on_window_closing",
                                      "on_before_close", "on_window_destroyed"}));
  const auto made = browsers();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_FALSE(made[0].popup);
  EXPECT_TRUE(made[1].popup);
  // A popup is a browser of its own, not placed in the browser view.
  EXPECT_FALSE(made[1].in_view);
  const auto seen = requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].url, "https://pop.example/");
  EXPECT_EQ(seen[1].browser_id, made[1].id);
}

TEST(PageScript, Parsing) {
  // Steps are split at ';' with surrounding blanks ignored, and "@N" sets a delay.
  const auto steps = parse_page_script(
      " navigate https://a/b @10; request https://c/d;close-window ;"
      "late-request https://e/f");
  ASSERT_TRUE(steps.has_value());
  ASSERT_EQ(steps->size(), 4u);
  EXPECT_EQ((*steps)[0].kind, ScriptStep::Kind::navigate);
  EXPECT_EQ((*steps)[0].url, "https://a/b");
  EXPECT_EQ((*steps)[0].delay_ms, 10);
  EXPECT_EQ((*steps)[1].kind, ScriptStep::Kind::request);
  EXPECT_EQ((*steps)[2].kind, ScriptStep::Kind::close_window);
  EXPECT_EQ((*steps)[3].kind, ScriptStep::Kind::late_request);
  EXPECT_EQ((*steps)[3].url, "https://e/f");
  for (const char* bad : {"navigate", "jump https://x", "request x @-1", "close-window now",
                          "navigate x @abc", "late-request"}) {
    EXPECT_FALSE(parse_page_script(bad).has_value()) << bad;
  }
  EXPECT_TRUE(parse_page_script("")->empty());
}

}  // namespace
}  // namespace vt::standin::testing
