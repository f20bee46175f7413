// What the affordances (affordance.h) share: the client's handlers fetched as the framework
// fetches them, the browser's runtime style, and running on the framework's threads.
#pragma once

#include <fmt/core.h>

#include <memory>
#include <string>
#include <utility>

#include "include/capi/cef_client_capi.h"

#include "browser.h"
#include "host_ref.h"
#include "records.h"
#include "task_queue.h"

namespace vt::standin {

// A new reference to the handler `getter` of `browser`'s client: null when the client has none
// (the framework's default), or when its size word is wrong (a fault; the handler is not used).
template <class Handler>
HostRef<Handler> client_handler(const Browser& browser,
                                Handler* (CEF_CALLBACK* cef_client_t::*getter)(cef_client_t*),
                                const char* kind) {
  const HostRef<cef_client_t> client = browser.client();
  if (!client || client.get()->*getter == nullptr) {
    return nullptr;
  }
  auto handler = HostRef<Handler>::adopt((client.get()->*getter)(client.get()), kind);
  if (handler && handler->base.size != sizeof(Handler)) {
    report_fault(
        fmt::format("{} size word is {}, expected {}", kind, handler->base.size, sizeof(Handler)));
    return nullptr;
  }
  return handler;
}

// Chrome style has Chrome's UI (commands, accelerators, prompts, the download bubble); Alloy
// style has the content layer's defaults only.
inline bool chrome_style(const Browser& browser) {
  return browser.runtime_style() == CEF_RUNTIME_STYLE_CHROME;
}

// Runs `work` on `thread` (TID_UI or TID_IO) for `browser`: at once when already there, else
// posted; not at all once the browser has closed.
void run_for(const Ref<Browser>& browser, cef_thread_id_t thread, Closure work);

// A one-shot continuation shared by the paths that may end an affordance (the host's answer,
// or the framework's default), of which exactly one runs it.
template <class... Args>
class Finish {
 public:
  explicit Finish(std::move_only_function<void(Args...)> done)
      : done_(std::make_shared<std::move_only_function<void(Args...)>>(std::move(done))) {}
  void operator()(Args... args) const {
    if (auto done = std::exchange(*done_, nullptr)) {
      done(std::forward<Args>(args)...);
    }
  }

 private:
  std::shared_ptr<std::move_only_function<void(Args...)>> done_;
};

}  // namespace vt::standin
