/*
 * Runs requests through the host's handlers and records each outcome. Navigations first meet
 * on_before_browse on the UI thread; decide_request posts a shared Decision to the IO thread,
 * where decide_on_io asks get_resource_request_handler and on_before_resource_load.
 * Decision::finish acts once per decision: it makes the request read-only, records it, gives it an
 * identifier when it proceeds and runs then. Popups pass through on_before_popup, and requests
 * left at a browser's close are decided one after another while the UI thread waits.
 */
#include "request_decision.h"

#include <fmt/core.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "include/capi/cef_request_handler_capi.h"

#include "callback.h"
#include "records.h"
#include "threads.h"
#include "utf.h"

namespace vt::standin {
namespace {

// The URL, method and headers are copied as they stand at decision time.
void record(int browser_id, const Ref<Request>& request, bool is_navigation, std::string outcome,
            bool on_io_thread) {
  RequestRecord r;
  r.browser_id = browser_id;
  r.url = request->url();
  r.method = request->method();
  r.headers = request->headers();
  r.is_navigation = is_navigation;
  r.outcome = std::move(outcome);
  r.on_io_thread = on_io_thread;
  note_request(std::move(r));
}

HostRef<cef_request_handler_t> request_handler(const HostRef<cef_client_t>& client) {
  if (!client || client->get_request_handler == nullptr) {
    return nullptr;
  }
  auto handler = HostRef<cef_request_handler_t>::adopt(client->get_request_handler(client.get()),
                                                       "cef_request_handler_t");
  // A size word other than this build's struct size means the slots cannot be relied on, so the
  // handler counts as absent.
  if (handler && handler->base.size != sizeof(cef_request_handler_t)) {
    report_fault(fmt::format("cef_request_handler_t size word is {}, expected {}",
                             handler->base.size, sizeof(cef_request_handler_t)));
    return nullptr;
  }
  return handler;
}

using Then = std::move_only_function<void(bool proceed)>;

// The decision of one request, once: recorded, then `then` runs on the IO thread.
struct Decision {
  // Null for a request that outlived its browser: the callbacks get no browser or frame.
  Ref<Browser> browser;
  int browser_id = 0;
  HostRef<cef_client_t> client;  // asked when there is no browser
  Ref<Request> request;
  bool is_navigation;
  Then then;
  // Set by finish so that a second answer, from the callback or an early answer, changes nothing.
  std::atomic<bool> decided{false};
  // The host may answer through the callback before on_before_resource_load has returned.
  std::mutex mutex;
  // If the host answers through the callback before on_before_resource_load returns, the answer
  // waits in early_answer and is applied after the return, so finish never runs inside the host's
  // own call.
  bool returned_async = false;
  std::optional<bool> early_answer;

  void finish(bool proceed, bool on_io_thread) {
    if (decided.exchange(true)) {
      return;
    }
    // Made read-only before recording and before then, so the headers recorded are the ones the
    // request goes on with.
    request->set_read_only();
    record(browser_id, request, is_navigation, proceed ? "continued" : "cancelled", on_io_thread);
    if (proceed) {
      // A cancelled request keeps identifier 0.
      request->mark_sent();
    }
    if (then) {
      then(proceed);
    }
  }
};

// On the IO thread: get_resource_request_handler, then on_before_resource_load.
void decide_on_io(std::shared_ptr<Decision> decision) {
  const Ref<Browser>& browser = decision->browser;
  if (browser && browser->state() == Browser::State::closed) {
    // A closed browser's request is recorded as aborted without asking any handler, and then never
    // runs.
    record(decision->browser_id, decision->request, decision->is_navigation, "aborted", true);
    return;
  }
  // With no browser the frame is NULL too.
  const auto frame_of = [&] { return browser ? to_host(browser->main_frame()) : nullptr; };
  HostRef<cef_resource_request_handler_t> resource_handler;
  if (HostRef<cef_request_handler_t> handler =
          request_handler(browser ? browser->client() : decision->client);
      handler && handler->get_resource_request_handler != nullptr) {
    int disable_default_handling = 0;
    // An empty initiator; the argument after is_navigation (is_download) is always 0 here.
    const ScopedString initiator("");
    resource_handler = HostRef<cef_resource_request_handler_t>::adopt(
        handler->get_resource_request_handler(
            handler.get(), to_host(browser), frame_of(), to_host(decision->request),
            decision->is_navigation ? 1 : 0, 0, initiator.get(), &disable_default_handling),
        "cef_resource_request_handler_t");
  }
  if (resource_handler && resource_handler->base.size != sizeof(cef_resource_request_handler_t)) {
    report_fault(fmt::format("cef_resource_request_handler_t size word is {}, expected {}",
                             resource_handler->base.size, sizeof(cef_resource_request_handler_t)));
    resource_handler.reset();
  }
  // Whether this runs on the IO thread, kept in each record.
  const bool on_io = currently_on(TID_IO);
  // With no resource handler, or one without on_before_resource_load, the request simply
  // continues.
  if (!resource_handler || resource_handler->on_before_resource_load == nullptr) {
    decision->finish(true, on_io);
    return;
  }
  // The callback keeps the decision until it is answered or dropped.
  Ref<Callback> callback = make<Callback>([d = decision](bool proceed) {
    {
      std::lock_guard lock(d->mutex);
      // Answered before the host's call returned: park the answer for the RV_CONTINUE_ASYNC
      // branch.
      if (!d->returned_async) {
        d->early_answer = proceed;
        return;
      }
    }
    // Later answers are finished on the IO thread; finish's flag ignores repeats.
    post_closure(TID_IO, [d, proceed] { d->finish(proceed, currently_on(TID_IO)); });
  });
  const cef_return_value_t result = resource_handler->on_before_resource_load(
      resource_handler.get(), to_host(browser), frame_of(), to_host(decision->request),
      to_host(callback));
  switch (result) {
    case RV_CONTINUE:
      decision->finish(true, on_io);
      break;
    case RV_CANCEL:
      decision->finish(false, on_io);
      break;
    case RV_CONTINUE_ASYNC: {
      // Decided when the host calls the callback (or drops it: cancelled).
      std::optional<bool> early;
      {
        std::lock_guard lock(decision->mutex);
        decision->returned_async = true;
        early = decision->early_answer;
      }
      // An answer parked during the call is applied now; without one the decision stays open until
      // the callback is answered.
      if (early) {
        decision->finish(*early, on_io);
      }
      break;
    }
    default:
      // Any other return value is a fault and counts as a cancel.
      report_fault(fmt::format("on_before_resource_load returned {}", static_cast<int>(result)));
      decision->finish(false, on_io);
      break;
  }
}

// Popup ids start at 1; each on_before_popup call takes one, blocked or not.
std::atomic<int> g_next_popup_id{1};

}  // namespace

bool before_browse(const Ref<Browser>& browser, const Ref<Request>& request, bool user_gesture,
                   bool is_redirect) {
  HostRef<cef_request_handler_t> handler = request_handler(browser->client());
  if (!handler || handler->on_before_browse == nullptr) {
    return false;
  }
  const int cancel =
      handler->on_before_browse(handler.get(), to_host(browser), to_host(browser->main_frame()),
                                to_host(request), user_gesture ? 1 : 0, is_redirect ? 1 : 0);
  // Zero lets the navigation go on without recording; the resource decision records it later.
  if (cancel == 0) {
    return false;
  }
  request->set_read_only();
  // Recorded with on_io_thread false, since this runs on the UI thread.
  record(browser->identifier(), request, true, "blocked", false);
  return true;
}

void decide_request(Ref<Browser> browser, Ref<Request> request, bool is_navigation,
                    std::move_only_function<void(bool proceed)> then) {
  // Shared, so the posted closure and the callback both keep the decision alive.
  auto decision = std::make_shared<Decision>();
  decision->browser_id = browser->identifier();
  decision->browser = std::move(browser);
  decision->request = std::move(request);
  decision->is_navigation = is_navigation;
  decision->then = std::move(then);
  post_closure(TID_IO, [decision] { decide_on_io(decision); });
}

Ref<Browser> create_popup(const Ref<Browser>& opener, const std::string& url) {
  HostRef<cef_client_t> opener_client = opener->client();
  // The opener's client reference is handed to the raw pointer so on_before_popup may replace it;
  // whatever the host leaves there is adopted below.
  cef_client_t* client = opener_client.pass();
  cef_browser_settings_t settings{};
  settings.size = sizeof(settings);
  cef_dictionary_value_t* extra_info = nullptr;
  int no_javascript_access = 0;
  int blocked = 0;
  cef_popup_features_t features{};
  features.size = sizeof(features);
  features.isPopup = 1;
  cef_window_info_t window_info{};
  window_info.size = sizeof(window_info);
  if (auto handler = opener->life_span_handler(); handler && handler->on_before_popup != nullptr) {
    const ScopedString target_url(url);
    const ScopedString target_frame_name("");
    blocked = handler->on_before_popup(
        handler.get(), to_host(opener), to_host(opener->main_frame()), g_next_popup_id.fetch_add(1),
        target_url.get(), target_frame_name.get(), CEF_WOD_NEW_POPUP, /*user_gesture=*/1, &features,
        &window_info, &client, &settings, &extra_info, &no_javascript_access);
  }
  // Frees any window name the host wrote into window_info, which is not used further.
  cef_string_utf16_clear(&window_info.window_name);
  auto popup_client = HostRef<cef_client_t>::adopt(client, "cef_client_t");
  // extra_info is not used; the reference the host handed over is released.
  if (extra_info != nullptr) {
    extra_info->base.release(&extra_info->base);
  }
  // A nonzero return or a client set to NULL means no popup.
  if (blocked != 0 || !popup_client) {
    return nullptr;
  }
  Ref<Browser> popup =
      Browser::create(std::move(popup_client), /*popup=*/true, nullptr, opener->runtime_style());
  opener->add_popup(popup);
  popup->notify_created();
  return popup;
}

void deliver_late_requests(Browser& browser, const HostRef<cef_client_t>& client) {
  for (std::string& url : browser.take_late_requests()) {
    auto decision = std::make_shared<Decision>();
    decision->browser_id = browser.identifier();
    decision->client = client;
    // No browser is set, so the handlers get NULL for the browser and the frame.
    decision->request = make<Request>(std::move(url), "GET", RT_SUB_RESOURCE);
    std::promise<void> decided;
    // The promise lives on this stack; waiting on it keeps it alive while the closure uses it, and
    // the wait is skipped when the post is refused.
    if (post_closure(TID_IO, [decision, &decided] {
          decide_on_io(decision);
          decided.set_value();
        })) {
      // One request at a time, in list order. With RV_CONTINUE_ASYNC the wait ends when
      // decide_on_io returns, not when the host answers.
      decided.get_future().wait();
    }
  }
}

}  // namespace vt::standin
