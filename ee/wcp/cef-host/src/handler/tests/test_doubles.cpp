/*
 * Provides fake browsers and hosts built with the host's handler template, request helpers over
 * the framework's C API, pipe and frame byte helpers, and the framework cycle for tests.
 * SignInParts connects a client state to real pipes and creates the client, its life-span handler
 * and one fake browser. finish drops those references, runs the UI loop until something quits it,
 * reads the result pipe to its end and waits for the state to be released. FrameworkTest
 * initializes the framework and opens framework_gate in SetUp. TearDown closes the gate, shuts
 * down, and checks that no handler is still alive and that the vt::standin records are empty.
 */
#include "handler/tests/test_doubles.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "include/capi/cef_app_capi.h"
#include "include/capi/cef_request_handler_capi.h"
#include "include/cef_api_hash.h"
#include "include/cef_version.h"

#include "cef_util/cef_string.h"
#include "handler/client.h"
#include "handler/client_state.h"
#include "handler/framework_gate.h"
#include "handler/life_span_handler.h"
#include "handler/request_handler.h"
#include "handler/sign_in_state.h"
#include "handler/resource_request_handler.h"
#include "handler/ui_tasks.h"
#include "result_frame/frame_codec.h"
#include "standin/control.h"

namespace vt::cef_host::testing {

void post(cef_thread_id_t thread, std::move_only_function<void()> body) {
  // pass hands the task's reference to the framework; FunctionTask clears its body on the first
  // execute, so the body runs at most once.
  cef_post_task(thread, make_handler<FunctionTask>(std::move(body)).pass());
}

// --- requests

CefRef<cef_request_t> make_request(std::string_view url) {
  auto request = CefRef<cef_request_t>::adopt(cef_request_create());
  const CefString text(url);
  request->set_url(request.get(), text.get());
  return request;
}

std::vector<std::pair<std::string, std::string>> headers_of(const CefRef<cef_request_t>& request) {
  std::vector<std::pair<std::string, std::string>> headers;
  // The multimap is freed after the loop, and each key and value string is cleared after
  // conversion, so no framework string storage is kept.
  cef_string_multimap_t map = cef_string_multimap_alloc();
  request->get_header_map(request.get(), map);
  for (std::size_t i = 0; i < cef_string_multimap_size(map); ++i) {
    cef_string_t name{};
    cef_string_t value{};
    cef_string_multimap_key(map, i, &name);
    cef_string_multimap_value(map, i, &value);
    headers.emplace_back(to_utf8(&name), to_utf8(&value));
    cef_string_utf16_clear(&name);
    cef_string_utf16_clear(&value);
  }
  cef_string_multimap_free(map);
  return headers;
}

// --- FakeBrowserHost, FakeBrowser

void FakeBrowserHost::bind(cef_browser_host_t& host) {
  bind_slot<&FakeBrowserHost::close_browser>(host.close_browser);
}

void FakeBrowserHost::close_browser(int force_close) noexcept {
  // Every request is counted, repeats included; only force_close 1 also counts as forced.
  ++counts_->requests;
  if (force_close == 1)
    ++counts_->forced;
  // exchange returns the previous flag, so only the first request posts the close and later ones
  // are just counted.
  if (std::exchange(closing_, true))
    return;
  // retain adds a reference to the raw owner pointer so the browser outlives the posted task; both
  // callbacks arrive in one later UI task, do_close first.
  post(TID_UI, [browser = CefRef<cef_browser_t>::retain(browser_), life_span = life_span_] {
    life_span->do_close(life_span.get(), browser.share());
    life_span->on_before_close(life_span.get(), browser.share());
  });
}

void FakeBrowser::bind(cef_browser_t& browser) {
  bind_slot<&FakeBrowser::get_host>(browser.get_host);
  bind_slot<&FakeBrowser::get_identifier>(browser.get_identifier);
  bind_slot<&FakeBrowser::is_popup>(browser.is_popup);
  browser.is_same = [](cef_browser_t* self, cef_browser_t* that) -> int {
    // Adopting `that` releases the reference that came with the argument; browsers are the same
    // only when they are the same object.
    const auto other = CefRef<cef_browser_t>::adopt(that);
    return self == other.get() ? 1 : 0;
  };
}

CefRef<cef_browser_t> make_browser(int id, const CefRef<cef_life_span_handler_t>& life_span,
                                   std::shared_ptr<CloseCounts>* counts, bool popup) {
  auto browser = make_handler<FakeBrowser>(id, popup);
  auto shared_counts = std::make_shared<CloseCounts>();
  // The host keeps a raw pointer back to the browser that owns it, so the host never outlives the
  // browser.
  CefHandler<FakeBrowser>::from(browser.get())
      .set_host(make_handler<FakeBrowserHost>(browser.get(), life_span, shared_counts));
  if (counts != nullptr)
    *counts = std::move(shared_counts);
  return browser;
}

void close_window(const CefRef<cef_browser_t>& browser) {
  // get_host hands back a new reference, which adopt releases at scope end.
  const auto host = CefRef<cef_browser_host_t>::adopt(browser->get_host(browser.get()));
  host->close_browser(host.get(), 0);
}

void announce_created(const CefRef<cef_life_span_handler_t>& life_span,
                      const CefRef<cef_browser_t>& browser) {
  life_span->on_after_created(life_span.get(), browser.share());
}

cef_return_value_t load_request(cef_client_t* client, const CefRef<cef_request_t>& request) {
  const auto handler = CefRef<cef_request_handler_t>::adopt(client->get_request_handler(client));
  int disable_default_handling = 0;
  // The request is offered as a navigation (1), not a download (0), with no browser, frame or
  // initiator; the disable_default_handling result is not examined.
  const auto resource = CefRef<cef_resource_request_handler_t>::adopt(
      handler->get_resource_request_handler(handler.get(), nullptr, nullptr, request.share(), 1, 0,
                                            nullptr, &disable_default_handling));
  return resource->on_before_resource_load(resource.get(), nullptr, nullptr, request.share(),
                                           nullptr);
}

cef_return_value_t load_resource(cef_client_t* client, const std::string& url,
                                 CefRef<cef_request_t>* request) {
  auto held = make_request(url);
  const cef_return_value_t answer = load_request(client, held);
  // The request is handed out only after the load, so the caller sees any headers the handler set.
  if (request != nullptr)
    *request = std::move(held);
  return answer;
}

// --- pipes and frames

Pipe::Pipe() {
  std::array<int, 2> fds{};
  // A failed pipe2 records a test failure but does not abort the constructor.
  EXPECT_EQ(::pipe2(fds.data(), O_CLOEXEC), 0);
  read_end = vt::os::OwnedHandle(static_cast<vt::os::NativeHandle>(fds[0]));
  write_end = vt::os::OwnedHandle(static_cast<vt::os::NativeHandle>(fds[1]));
}

std::vector<std::byte> read_to_end(vt::os::NativeHandle handle) {
  std::vector<std::byte> all;
  std::array<std::byte, 4096> buffer{};
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle), buffer.data(), buffer.size());
    // Interrupted reads are retried; end of file (0) or any other error ends the loop and returns
    // the bytes read so far.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  }
  return all;
}

std::vector<std::byte> frame_bytes(const vt::platform::Outcome& outcome) {
  return vt::platform::encode_frame(outcome);
}

std::vector<std::byte> hex_bytes(std::string_view hex) {
  std::vector<std::byte> out;
  // Reads two hex digits every three characters. "02 00 10" gives i = 0, 3, 6 and the bytes 0x02,
  // 0x00, 0x10; a single trailing digit is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
    out.push_back(static_cast<std::byte>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

int live_host_objects() {
  // TearDown expects this sum to be 0, i.e. every handler and double has been released.
  return CefHandler<BrowserClient>::live_count() + CefHandler<LifeSpanHandler>::live_count() +
         CefHandler<RequestHandler>::live_count() +
         CefHandler<ResourceRequestHandler>::live_count() +
         CefHandler<CloseBrowsersTask>::live_count() + CefHandler<FunctionTask>::live_count() +
         CefHandler<FakeBrowser>::live_count() + CefHandler<FakeBrowserHost>::live_count();
}

// --- one sign-in

SignInParts::SignInParts(bool with_control_pipe) {
  std::optional<vt::os::NativeHandle> control_read_end;
  // The state gets the control read end; the write end stays in `control` for the test to write
  // to.
  if (with_control_pipe) {
    control.emplace();
    control_read_end = control->read_end.take();
  }
  // The state gets the result write end; the read end stays here so finish can read the frame.
  state = create_client_state(adopt_sign_in_pipes(result.write_end.take(), control_read_end));
  state->lock().set_header_token("header-token");
  client = create_client(state);
  // get_life_span_handler returns a new reference, which adopt takes over.
  life_span = CefRef<cef_life_span_handler_t>::adopt(client->get_life_span_handler(client.get()));
  browser = make_browser(1, life_span, &closes);
}

std::vector<std::byte> SignInParts::finish() {
  // Taken before the reset, so the release of the remaining owners can still be observed.
  const std::weak_ptr<ClientState> weak = state;
  state.reset();
  client.reset();
  life_span.reset();
  browser.reset();
  run_message_loop();
  // Reads after the loop has ended; read_to_end returns only once every write end of the result
  // pipe is closed.
  auto frame = read_to_end(result.read_end.get());
  wait_until_released(weak);
  return frame;
}

void run_message_loop() {
  // A watchdog thread rather than a delayed task, so the UI queue holds only the test's tasks.
  std::mutex mutex;
  std::condition_variable ended;
  bool loop_ended = false;
  bool timed_out = false;
  // Waits up to 20 s for the loop to end; on timeout it posts a quit to the UI thread so
  // cef_run_message_loop returns.
  std::thread watchdog([&] {
    std::unique_lock lock(mutex);
    // The predicate also covers a notify that comes before the wait and spurious wakeups.
    if (!ended.wait_for(lock, std::chrono::seconds(20), [&] { return loop_ended; })) {
      timed_out = true;
      post(TID_UI, [] { cef_quit_message_loop(); });
    }
  });
  cef_run_message_loop();
  {
    const std::lock_guard lock(mutex);
    // Set under the mutex so the watchdog's predicate cannot miss it.
    loop_ended = true;
  }
  ended.notify_one();
  watchdog.join();
  // timed_out is read only after join, so the watchdog no longer writes to it.
  if (timed_out)
    ADD_FAILURE() << "the message loop did not end";
}

void wait_until_released(const std::weak_ptr<ClientState>& state) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!state.expired()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the client state was never released";
      return;
    }
    // Each round runs pending UI work, which can drop the tasks and handlers still holding the
    // state, then sleeps 200 µs.
    cef_do_message_loop_work();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// --- FrameworkTest

void FrameworkTest::SetUp() {
  vt::standin::reset_records();
  // The API version is selected before cef_initialize.
  cef_api_hash(CEF_API_VERSION, 0);
  const cef_main_args_t args{};
  cef_settings_t settings{};
  settings.size = sizeof(settings);
  settings.no_sandbox = 1;
  // On failure ASSERT leaves SetUp early, so the gate stays closed.
  ASSERT_EQ(cef_initialize(&args, &settings, nullptr, nullptr), 1);
  // Opened only once initialization has succeeded, so run_on_ui_thread acts only while the
  // framework runs.
  framework_gate::open();
}

void FrameworkTest::TearDown() {
  // Closed before shutdown so nothing is posted to a framework that is shutting down.
  framework_gate::close();
  // Shuts down only when vt::standin reports that the framework is still initialized.
  if (vt::standin::is_initialized())
    cef_shutdown();
  EXPECT_EQ(live_host_objects(), 0);
  EXPECT_TRUE(vt::standin::held_host_references().empty());
  EXPECT_TRUE(vt::standin::host_held_objects().empty());
  const auto faults = vt::standin::faults();
  // Only the first fault is printed with the failure.
  EXPECT_TRUE(faults.empty()) << (faults.empty() ? "" : faults.front());
}

}  // namespace vt::cef_host::testing
