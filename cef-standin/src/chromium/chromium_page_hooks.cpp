// Permission prompts and print. DevTools reports neither: Chromium decides permissions itself
// (headless, it denies them without a prompt) and prints without asking anyone. The framework
// hands both to the host (the permission handler, the print preview or its refusal), so a
// script in every document of the page wraps the calls that reach them and asks the engine
// through a binding; the engine asks the host as the framework would, and the page gets the
// host's answer: granted, the original call goes on; refused, the page sees a refusal.
#include <fmt/core.h>

#include <string_view>

#include "affordance.h"
#include "chromium_affordances.h"
#include "records.h"

namespace vt::standin {
namespace {

using Json = CdpConnection::Json;

constexpr std::string_view kBinding = "vtStandinAsk";

// Runs before the page's own scripts. The binding is taken off the page's global object, so the
// page reaches the host only through the calls wrapped here; the answer comes back through a
// function the page cannot replace.
constexpr std::string_view kPageHooks = R"js((() => {
  const ask = globalThis.vtStandinAsk;
  if (typeof ask !== 'function') return;
  delete globalThis.vtStandinAsk;
  const waiting = new Map();
  let last = 0;
  Object.defineProperty(globalThis, 'vtStandinAnswer', {
    value: (id, granted) => {
      const resolve = waiting.get(id);
      waiting.delete(id);
      if (resolve) resolve(granted);
    },
  });
  const allowed = (kind) => new Promise((resolve) => {
    const id = ++last;
    waiting.set(id, resolve);
    ask(JSON.stringify({id, kind}));
  });
  const refused = () => new DOMException('Permission denied', 'NotAllowedError');
  const wrap = (owner, name, make) => {
    if (owner && typeof owner[name] === 'function') owner[name] = make(owner[name]);
  };
  const media = globalThis.MediaDevices && MediaDevices.prototype;
  wrap(media, 'getUserMedia', (original) => async function (constraints) {
    const kinds = [];
    if (constraints && constraints.video) kinds.push('camera');
    if (constraints && constraints.audio) kinds.push('microphone');
    for (const kind of kinds) {
      if (!(await allowed(kind))) throw refused();
    }
    return original.call(this, constraints);
  });
  wrap(media, 'getDisplayMedia', (original) => async function (options) {
    if (!(await allowed('screen'))) throw refused();
    return original.call(this, options);
  });
  wrap(globalThis.Notification, 'requestPermission', (original) => function (callback) {
    const answer = allowed('notifications')
        .then((granted) => (granted ? original.call(Notification) : 'denied'));
    if (typeof callback === 'function') answer.then(callback);
    return answer;
  });
  const geolocation = globalThis.Geolocation && Geolocation.prototype;
  wrap(geolocation, 'getCurrentPosition', (original) => function (success, failure, options) {
    allowed('geolocation').then((granted) => {
      if (granted) {
        original.call(this, success, failure, options);
      } else if (typeof failure === 'function') {
        failure({code: 1, message: 'User denied Geolocation', PERMISSION_DENIED: 1,
                 POSITION_UNAVAILABLE: 2, TIMEOUT: 3});
      }
    });
  });
  globalThis.print = () => ask(JSON.stringify({kind: 'print'}));
})();)js";

}  // namespace

void prepare_page_hooks(ChromiumEngineState& state, const std::string& session_id) {
  // Bindings exist only in sessions that follow the runtime.
  state.send("Runtime.enable", Json::object(), session_id);
  state.send("Runtime.addBinding", {{"name", kBinding}}, session_id);
  state.send("Page.addScriptToEvaluateOnNewDocument", {{"source", kPageHooks}}, session_id);
}

void on_binding_called(const Json& params, const std::string& session_id) {
  if (params.value("name", "") != kBinding) {
    return;
  }
  const Json call = Json::parse(params.value("payload", ""), nullptr, /*allow_exceptions=*/false);
  if (!call.is_object()) {
    return;
  }
  const std::string kind = call.value("kind", "");
  Ref<Browser> browser;
  {
    auto& state = chromium_state();
    std::lock_guard lock(state.mutex);
    browser = state.browser_for_session(session_id);
  }
  if (!browser || browser->state() != Browser::State::open) {
    return;
  }
  if (kind == "print") {
    if (tracing()) {
      fmt::print(stderr, "vt-standin: chromium: the page asked to print\n");
    }
    print_page(browser, "page");
    return;
  }
  if (!is_permission_kind(kind) || !call.contains("id") || !call["id"].is_number_integer()) {
    return;
  }
  if (tracing()) {
    fmt::print(stderr, "vt-standin: chromium: the page asked for the permission {}\n", kind);
  }
  const long long id = call["id"].get<long long>();
  const Json context = params.value("executionContextId", Json());
  request_permission(browser, kind, "page", [session_id, context, id](bool granted) {
    auto& state = chromium_state();
    std::lock_guard lock(state.mutex);
    state.send("Runtime.evaluate",
               {{"expression", fmt::format("globalThis.vtStandinAnswer({}, {})", id, granted)},
                {"contextId", context}},
               session_id);
  });
}

}  // namespace vt::standin
