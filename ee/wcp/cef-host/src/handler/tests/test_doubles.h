// Test doubles of the framework objects the browser client receives (browser, host, request),
// built with the host's own handler template so their references are counted the same way,
// and a framework cycle for tests on the stand-in.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "include/capi/cef_browser_capi.h"
#include "include/capi/cef_client_capi.h"
#include "include/capi/cef_life_span_handler_capi.h"
#include "include/capi/cef_request_capi.h"
#include "include/capi/cef_resource_request_handler_capi.h"
#include "include/capi/cef_task_capi.h"

#include "cef_util/cef_handler.h"
#include "cef_util/cef_ref.h"
#include "os/handle.h"
#include "result_frame/outcome.h"

namespace vt::cef_host {
class ClientState;
}  // namespace vt::cef_host

namespace vt::cef_host::testing {

// A task that runs a function once on the thread it is posted to.
class FunctionTask {
 public:
  using CType = cef_task_t;
  explicit FunctionTask(std::move_only_function<void()> body) : body_(std::move(body)) {}
  static void bind(cef_task_t& task) { bind_slot<&FunctionTask::execute>(task.execute); }
  void execute() noexcept {
    if (auto body = std::exchange(body_, nullptr))
      body();
  }

 private:
  std::move_only_function<void()> body_;
};

void post(cef_thread_id_t thread, std::move_only_function<void()> body);

// A request of the stand-in (cef_request_create) for `url`.
CefRef<cef_request_t> make_request(std::string_view url);
// The headers the request carries, in order, as (name, value).
std::vector<std::pair<std::string, std::string>> headers_of(const CefRef<cef_request_t>& request);

// How often a browser was asked to close; outlives the browser.
struct CloseCounts {
  std::atomic<int> requests{0};
  std::atomic<int> forced{0};
};

// The host of a FakeBrowser. close_browser behaves like the framework's: the first request
// delivers do_close and on_before_close to the life-span handler on a later UI turn; later
// requests are counted and change nothing.
class FakeBrowserHost {
 public:
  using CType = cef_browser_host_t;
  FakeBrowserHost(cef_browser_t* browser, CefRef<cef_life_span_handler_t> life_span,
                  std::shared_ptr<CloseCounts> counts)
      : browser_(browser), life_span_(std::move(life_span)), counts_(std::move(counts)) {}
  static void bind(cef_browser_host_t& host);

  void close_browser(int force_close) noexcept;

 private:
  cef_browser_t* browser_;  // the owner of this host
  CefRef<cef_life_span_handler_t> life_span_;
  std::shared_ptr<CloseCounts> counts_;
  bool closing_ = false;  // UI thread
};

// A browser with an identity and a host. Like a real browser it keeps its client's handlers,
// and with them the client state, alive until it is destroyed.
class FakeBrowser {
 public:
  using CType = cef_browser_t;
  explicit FakeBrowser(int id, bool popup = false) : id_(id), popup_(popup) {}
  static void bind(cef_browser_t& browser);

  cef_browser_host_t* get_host() noexcept { return host_.share(); }
  int get_identifier() noexcept { return id_; }
  int is_popup() noexcept { return popup_ ? 1 : 0; }

  void set_host(CefRef<cef_browser_host_t> host) { host_ = std::move(host); }

 private:
  int id_;
  bool popup_;
  CefRef<cef_browser_host_t> host_;
};

// A browser whose closing is reported to `life_span` and counted in `*counts` (when given); a
// popup when `popup`.
CefRef<cef_browser_t> make_browser(int id, const CefRef<cef_life_span_handler_t>& life_span,
                                   std::shared_ptr<CloseCounts>* counts = nullptr,
                                   bool popup = false);
// Asks `browser` to close as the window does (force_close 0). UI thread.
void close_window(const CefRef<cef_browser_t>& browser);

// The framework's on_after_created for `browser`, as a caller on the UI thread makes it.
void announce_created(const CefRef<cef_life_span_handler_t>& life_span,
                      const CefRef<cef_browser_t>& browser);

// Runs on_before_resource_load for a new request to `url` through `client`'s request handler
// (IO thread when posted there); returns the answer and leaves the request in `*request`.
cef_return_value_t load_resource(cef_client_t* client, const std::string& url,
                                 CefRef<cef_request_t>* request = nullptr);
// The same for a request the test made.
cef_return_value_t load_request(cef_client_t* client, const CefRef<cef_request_t>& request);

// Two ends of an anonymous pipe, close-on-exec.
struct Pipe {
  Pipe();
  vt::os::OwnedHandle read_end;
  vt::os::OwnedHandle write_end;
};

// Everything until the writer's end is closed.
std::vector<std::byte> read_to_end(vt::os::NativeHandle handle);
// The bytes of a frame, as the credential provider reads them.
std::vector<std::byte> frame_bytes(const vt::platform::Outcome& outcome);
// "02 00 00 00 10 01" → bytes.
std::vector<std::byte> hex_bytes(std::string_view hex);

// One sign-in's parts as the window code makes them: the record over real pipes, the client,
// one life-span handler taken from it, and the main browser (not yet announced).
struct SignInParts {
  explicit SignInParts(bool with_control_pipe);
  Pipe result;
  std::optional<Pipe> control;
  std::shared_ptr<ClientState> state;
  CefRef<cef_client_t> client;
  CefRef<cef_life_span_handler_t> life_span;
  CefRef<cef_browser_t> browser;
  std::shared_ptr<CloseCounts> closes;  // of `browser`

  // Drops the test's references (the browser included), runs the UI loop until it ends and
  // returns what the credential provider read; then waits until every owner of the record
  // (the watcher thread included) let go of it.
  std::vector<std::byte> finish();
};

// Runs the UI loop until something quits it; fails the test (and quits) after 20 s.
void run_message_loop();
// Pumps the UI queue until every owner of the record is gone; fails the test after 20 s.
void wait_until_released(const std::weak_ptr<ClientState>& state);

// Live objects of every handler kind the browser client makes, and of the doubles above.
int live_host_objects();

// A framework cycle on this thread (the UI thread), shut down in TearDown, which then checks
// that neither side holds anything of the other.
class FrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace vt::cef_host::testing
