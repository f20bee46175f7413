// cef_browser_t: one browser with its host (cef_browser_host_t, browser_host.cpp) and main frame
// (cef_frame_t, frame.cpp). Life-span callbacks go to the client's life-span handler in the
// order a browser gives them: on_after_created, then (when closing) do_close, then
// on_before_close. Closing and loading run on the UI thread; the queries are safe on any thread.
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
#include "view.h"

namespace vt::standin {

class Browser;
class Request;

// The view a browser is shown in, as the browser sees it. The view owns the browser and
// detaches it before it goes.
class BrowserViewBase : public View {
 public:
  // The browser has closed (on_before_close has run).
  virtual void on_browser_closed() = 0;

 protected:
  using View::View;
  ~BrowserViewBase() override = default;
};

// The browser's cef_browser_host_t: closing, focus and the client.
class BrowserHost final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_browser_host_t";

  explicit BrowserHost(Browser* browser);
  cef_browser_host_t* c() { return &c_; }

  Ref<Browser> browser() const;
  void detach();

 private:
  struct Slots;
  ~BrowserHost() override = default;

  cef_browser_host_t c_{};
  mutable std::mutex mutex_;
  Browser* browser_;  // not owning: the browser owns its host
};

// The browser's main frame. Safe on any thread; loading is handed to the UI thread.
class Frame final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_frame_t";

  explicit Frame(Browser* browser);
  cef_frame_t* c() { return &c_; }

  Ref<Browser> browser() const;
  void detach();
  std::string url() const;
  void set_url(std::string url);

 private:
  struct Slots;
  ~Frame() override = default;

  cef_frame_t c_{};
  mutable std::mutex mutex_;
  Browser* browser_;  // not owning: the browser owns the frame
  std::string url_;
};

class Browser final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_browser_t";
  enum class State { open, closing, ready_to_close, closed };

  // A browser in `view` (may be null) of `style` (Chrome or Alloy), listed for the running
  // cycle.
  static Ref<Browser> create(HostRef<cef_client_t> client, bool popup, BrowserViewBase* view,
                             cef_runtime_style_t style);

  cef_browser_t* c() { return &c_; }
  int identifier() const { return id_; }
  bool popup() const { return popup_; }
  // CEF_RUNTIME_STYLE_CHROME or CEF_RUNTIME_STYLE_ALLOY, never the default.
  cef_runtime_style_t runtime_style() const { return style_; }
  State state() const { return state_.load(); }
  // on_before_close has returned: the host may only ask is_valid, get_identifier and is_same.
  bool gone_for_host() const { return gone_for_host_.load(); }
  HostRef<cef_client_t> client() const;
  Ref<BrowserHost> host() const;
  Ref<Frame> main_frame() const;
  // A new reference to the client's life-span handler (null when it has none).
  HostRef<cef_life_span_handler_t> life_span_handler() const;

  Ref<BrowserViewBase> view() const;
  void detach_view(BrowserViewBase* view);

  void notify_created();
  // Starts a main-frame navigation (UI thread; posted there from elsewhere).
  void load(std::string url);
  // close_browser: do_close, then the window closes or on_before_close follows. Unless forced,
  // a page with a beforeunload handler is asked first (ask_before_unload) and may stay.
  void close(bool force);
  // The page installed a beforeunload handler (UI thread).
  void add_unload_handler() { has_unload_handler_ = true; }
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
  Browser(HostRef<cef_client_t> client, bool popup, BrowserViewBase* view,
          cef_runtime_style_t style);
  ~Browser() override;
  void run_close();
  // Posts run_close for a later turn.
  void close_later();

  cef_browser_t c_{};
  const int id_;
  const bool popup_;
  const cef_runtime_style_t style_;
  std::atomic<State> state_{State::open};
  // UI thread: the page asks before it goes; a question is out (a forced close does not wait).
  bool has_unload_handler_ = false;
  bool asking_before_unload_ = false;
  std::atomic<bool> gone_for_host_{false};
  mutable std::mutex mutex_;
  HostRef<cef_client_t> client_;
  Ref<BrowserHost> host_;
  Ref<Frame> main_frame_;
  std::atomic<BrowserViewBase*> view_;  // the view owns the browser
  bool script_started_ = false;
  Ref<Request> last_navigation_;
  std::vector<Ref<Browser>> popups_;
  std::vector<std::string> late_requests_;
  bool focused_ = false;

  template <class U, class... Args>
  friend Ref<U> make(Args&&... args);
};

std::vector<Ref<Browser>> all_browsers();

// The browsers of one cycle: the last cycle's are forgotten at cef_initialize; at cef_shutdown
// an open browser is a fault and is let go of.
void begin_browser_cycle();
void end_browser_cycle();

}  // namespace vt::standin
