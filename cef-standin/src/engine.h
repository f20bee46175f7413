// What a page does once its browser navigates: the engine behind every browser of a cycle,
// chosen at cef_initialize (engine_choice.h). The scripted engine runs the page script
// itself; the chromium engine drives a real Chromium. Both send every request through the
// host's handlers (request_decision.h).
#pragma once

#include <optional>
#include <string>

#include "include/capi/cef_client_capi.h"

#include "host_ref.h"
#include "object.h"

namespace vt::standin {

class Browser;

class Engine {
 public:
  virtual ~Engine() = default;

  // The cycle begins (cef_initialize, once the threads run) and ends (cef_shutdown).
  virtual void start() {}
  virtual void stop() {}

  // A main-frame navigation of `browser` to `url`. UI thread.
  virtual void navigate(Ref<Browser> browser, std::string url) = 0;
  // The page script's fetch step: the engine loads the page over the network itself (empty
  // `url`: the last navigation). UI thread.
  virtual void fetch(Ref<Browser> browser, std::string url) = 0;
  // The user closes the window showing `browser` (the page script's close-window step).
  // UI thread.
  virtual void user_closes(const Ref<Browser>& browser) = 0;
  // The page script's click step: a real mouse click on the first element matching the CSS
  // `selector`, once the page has loaded and has one, so that the page gets a user gesture.
  // Only an engine that renders pages can; the default is a fault. UI thread.
  virtual void click(const Ref<Browser>& browser, std::string selector);

  // `browser` heard on_before_close: requests of its page still in flight reach `client`'s
  // handlers now, and the engine lets go of the browser. UI thread.
  virtual void browser_closed(Browser& browser, const HostRef<cef_client_t>& client) = 0;
  // At cef_shutdown, without calling the host: the engine lets go of `browser`.
  virtual void browser_abandoned(Browser& browser) = 0;

  // The window holding `browser` was sized / asked to come to the front. UI thread.
  virtual void window_resized(Browser& browser, int width, int height) = 0;
  virtual void window_activated(Browser& browser) = 0;

  // The engine has real windows whose focus it reads back (the desktop model then only
  // counts activation requests for them).
  virtual bool reads_focus() const = 0;
  // Whether the window showing browser `browser_id` has the focus, as the engine reads it;
  // nullopt when the engine does not read focus. Any thread.
  virtual std::optional<bool> window_focus(int browser_id) = 0;
};

// The engine of the cycle; only used while the framework runs. Any thread.
Engine& engine();
// cef_initialize: `chosen` serves from now on. Engines live as long as the process.
void use_engine(Engine& chosen);

}  // namespace vt::standin
