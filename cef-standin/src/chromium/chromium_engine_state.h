// State of the chromium engine shared by its parts (targets and lifecycle in
// chromium_engine.cpp, the request bridge in chromium_requests.cpp). Everything is guarded by
// `mutex`; DevTools commands may be sent while holding it (the connection never calls back into
// the engine with its own lock held).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "browser.h"
#include "cdp_connection.h"
#include "chromium_hand_over_watch.h"
#include "chromium_launch.h"

namespace vt::standin {

struct ChromiumTarget {
  std::string session_id;
  Ref<Browser> browser;  // null while the app window waits for the main browser
  // The page's renderer has taken the session's preparation (the hooks, the interceptions): a
  // navigation sent before could reach a new renderer without them.
  bool prepared = false;
};

struct ChromiumEngineState {
  std::mutex mutex;
  std::unique_ptr<ChromiumLaunch> launch;
  std::unique_ptr<CdpConnection> cdp;
  std::unique_ptr<HandOverWatch> hand_over;
  bool stopping = false;
  std::string user_agent;
  std::map<std::string, ChromiumTarget> targets;  // by target id (= its main frame's id)
  // The main browser before Chromium's window is there, and where it goes first.
  Ref<Browser> waiting_main;
  std::string waiting_url;
  // The size of the window showing it, from the window object; Chromium's window takes it once
  // it is bound (unsized: as launched).
  std::optional<cef_size_t> waiting_size;
  // The last URL each page asked to open as a popup (Page.windowOpen), by opener browser id.
  std::map<int, std::string> popup_urls;
  // Navigations Fetch cannot pause, already handed to the host (one delivery each), until a
  // main frame commits a new document (a download or a refused navigation commits none).
  std::set<std::string> delivered;
  // Schemes (lower case) of URLs put to the host's handlers this cycle: Chromium handing one of
  // them to the operating system is the host's decision (chromium_hand_over.h).
  std::set<std::string> asked_schemes;
  // Schemes Chromium asked the OS about this cycle; judged against asked_schemes when the cycle
  // ends, since the host may be asked after the stub ran (chromium_hand_over.h).
  std::set<std::string> checked_schemes;
  // The main window was asked to come to the front before Chromium's window was bound to it.
  bool activation_pending = false;
  // What the main page last said about its focus (the answer when a fresh one is late).
  bool main_focused = false;
  // When tracing: the main page's document whose first paint is still to be written.
  std::string traced_loader;

  // The browser of the target whose frame `frame_id` is, else the main browser. Locked.
  Ref<Browser> browser_for_frame(const std::string& frame_id) const;
  // The browser of the page target attached as `session_id` (null when none). Locked.
  Ref<Browser> browser_for_session(const std::string& session_id) const;
  // The target id of `browser`, empty when it has none. Locked.
  std::string target_of(const Browser& browser) const;
  // Sends when Chromium runs. Locked.
  void send(const std::string& method, CdpConnection::Json params,
            const std::string& session_id = {}, CdpConnection::Reply reply = {});
};

ChromiumEngineState& chromium_state();

// The request bridge (chromium_requests.cpp), called on the reader thread without the lock.
void on_request_paused(const CdpConnection::Json& params);
// A navigation of frame `frame_id` (empty: the page's main frame) that Chromium reported in
// `session_id` and that Fetch never pauses (chrome:, a scheme nothing handles): handed to the
// host like a paused one.
void on_unpaused_navigation(const std::string& session_id, const std::string& frame_id,
                            const std::string& url);
// The popup `popup` was allowed for `url`: its navigation, when Fetch does not pause it, is
// handed to the host. UI thread.
void on_popup_navigation(const Ref<Browser>& popup, const std::string& url);

// Whether the window showing browser `browser_id` has the focus, as its page tells
// (document.hasFocus()); false while Chromium's window is not there yet. Nullopt when the
// focus is not Chromium's to tell: headless (every page claims focus), or Chromium not running.
// Waits a bounded time for the page. Any thread (chromium_focus.cpp).
std::optional<bool> chromium_window_focus(int browser_id);
// Chromium has a window of its own (a display), so its focus is real.
bool chromium_reads_focus();

// True for schemes Chromium loads, or refuses to be redirected to, itself: a redirect to any
// other scheme is stopped and handed to the host.
bool is_loadable_scheme(std::string_view url);
// The scheme of `url` in lower case, without the colon; empty when it has none.
std::string url_scheme(std::string_view url);

}  // namespace vt::standin
