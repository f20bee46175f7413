// cef_browser_t: one browser with its host and main frame. Life-span callbacks go to the
// client's life-span handler in the order a browser gives them: on_after_created, then (when
// closing) do_close, then on_before_close. Closing and loading run on the UI thread; the
// queries are safe on any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "include/capi/cef_browser_capi.h"
#include "include/capi/cef_client_capi.h"
#include "include/capi/cef_life_span_handler_capi.h"

#include "host_ref.h"
#include "object.h"
#include "standin/control.h"

namespace vt::standin {

class BrowserHost;
class BrowserView;
class Frame;
class Request;

class Browser final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_browser_t";
  enum class State { open, closing, ready_to_close, closed };

  // A browser in `view` (may be null), listed for the running cycle.
  static Ref<Browser> create(HostRef<cef_client_t> client, bool popup, BrowserView* view);

  cef_browser_t* c() { return &c_; }
  int identifier() const { return id_; }
  bool popup() const { return popup_; }
  State state() const { return state_.load(); }
  // on_before_close has returned: the host may only ask is_valid, get_identifier and is_same.
  bool gone_for_host() const { return gone_for_host_.load(); }
  HostRef<cef_client_t> client() const;
  Ref<BrowserHost> host() const;
  Ref<Frame> main_frame() const;
  // A new reference to the client's life-span handler (null when it has none).
  HostRef<cef_life_span_handler_t> life_span_handler() const;

  Ref<BrowserView> view() const;
  void detach_view(BrowserView* view);

  void notify_created();
  // Starts a main-frame navigation (UI thread; posted there from elsewhere).
  void load(std::string url);
  // close_browser: do_close, then the window closes or on_before_close follows.
  void close(bool force);
  // For a window's can_close.
  int try_close();
  // on_before_close; the browser is gone afterwards.
  void finish();
  // At cef_shutdown: lets go of everything without calling the host.
  void abandon();
  void set_focus(bool focused);
  // The first navigation continued: the page's script may start (once).
  bool take_script_start();
  // Popups this browser's page opened (UI thread).
  void add_popup(Ref<Browser> popup);
  Ref<Browser> newest_open_popup() const;

  // Requests that are to arrive after on_before_close (the late-request step).
  void add_late_request(std::string url);
  std::vector<std::string> take_late_requests();

  // The main-frame request the handlers last let through.
  void set_last_navigation(Ref<Request> request);
  Ref<Request> last_navigation() const;

  BrowserInfo info() const;

 private:
  // The client, the last navigation and the popups, released outside the lock.
  void drop_references();
  struct Slots;
  Browser(HostRef<cef_client_t> client, bool popup, BrowserView* view);
  ~Browser() override;
  void run_close();

  cef_browser_t c_{};
  const int id_;
  const bool popup_;
  std::atomic<State> state_{State::open};
  std::atomic<bool> gone_for_host_{false};
  mutable std::mutex mutex_;
  HostRef<cef_client_t> client_;
  Ref<BrowserHost> host_;
  Ref<Frame> main_frame_;
  std::atomic<BrowserView*> view_;  // the view owns the browser
  bool script_started_ = false;
  Ref<Request> last_navigation_;
  std::vector<Ref<Browser>> popups_;
  std::vector<std::string> late_requests_;
  bool focused_ = false;

  template <class U, class... Args>
  friend Ref<U> make(Args&&... args);
};

std::vector<Ref<Browser>> all_browsers();

}  // namespace vt::standin
