/*
 * Implements the test host's client, handlers and window delegate. TestClient builds a new
 * TestLifeSpan or TestRequestHandler on each getter call, and TestRequestHandler builds a new
 * TestResourceHandler for each resource. All of them share one ClientHooks through shared_ptr, so
 * hooks and the Events log a test set up reach every callback, whichever thread it runs on. Each
 * callback records its name, asks the matching hook if one is set, and then releases every counted
 * argument. TestWindowDelegate follows the same pattern with WindowHooks. Text owns a UTF-16 copy
 * of a UTF-8 string for passing into the C API.
 */
#include "test_browser_objects.h"

#include <fmt/core.h>

namespace vt::standin::testing {
namespace {

class TestResourceHandler final : public HostObject<cef_resource_request_handler_t> {
 public:
  explicit TestResourceHandler(std::shared_ptr<ClientHooks> hooks) : hooks_(std::move(hooks)) {
    c()->on_before_resource_load = [](cef_resource_request_handler_t* self, cef_browser_t* browser,
                                      cef_frame_t* frame, cef_request_t* request,
                                      cef_callback_t* callback) {
      auto* h = HostObject::self<TestResourceHandler>(self);
      // Without a decide hook every resource load continues.
      cef_return_value_t result = RV_CONTINUE;
      if (h->hooks_->decide) {
        result = h->hooks_->decide(browser, request, callback);
      }
      // All four arguments are released once decide returns. A hook that keeps the browser,
      // request or callback beyond that must take its own reference first.
      drop(browser);
      drop(frame);
      drop(request);
      drop(callback);
      return result;
    };
  }

 private:
  std::shared_ptr<ClientHooks> hooks_;
};

class TestRequestHandler final : public HostObject<cef_request_handler_t> {
 public:
  explicit TestRequestHandler(std::shared_ptr<ClientHooks> hooks) : hooks_(std::move(hooks)) {
    c()->on_before_browse = [](cef_request_handler_t* self, cef_browser_t* browser,
                               cef_frame_t* frame, cef_request_t* request, int, int) {
      auto* h = HostObject::self<TestRequestHandler>(self);
      // Without a block hook navigation is allowed (0). The hook sees the request before it is
      // released.
      const int blocked = h->hooks_->block ? h->hooks_->block(request) : 0;
      drop(browser);
      drop(frame);
      drop(request);
      return blocked;
    };
    c()->get_resource_request_handler = [](cef_request_handler_t* self, cef_browser_t* browser,
                                           cef_frame_t* frame, cef_request_t* request, int, int,
                                           const cef_string_t*,
                                           int*) -> cef_resource_request_handler_t* {
      auto* h = HostObject::self<TestRequestHandler>(self);
      drop(browser);
      drop(frame);
      drop(request);
      // Each call creates a new handler holding one reference, which passes to the caller. Sharing
      // hooks_ means hooks changed later still take effect.
      return (new TestResourceHandler(h->hooks_))->c();
    };
  }

 private:
  std::shared_ptr<ClientHooks> hooks_;
};

class TestLifeSpan final : public HostObject<cef_life_span_handler_t> {
 public:
  explicit TestLifeSpan(std::shared_ptr<ClientHooks> hooks) : hooks_(std::move(hooks)) {
    c()->on_after_created = [](cef_life_span_handler_t* self, cef_browser_t* browser) {
      auto* h = HostObject::self<TestLifeSpan>(self);
      // The event is logged before the hook runs, so anything the hook itself triggers is recorded
      // after it.
      h->hooks_->events->add("on_after_created");
      if (h->hooks_->after_created) {
        h->hooks_->after_created(browser);
      }
      drop(browser);
    };
    c()->on_before_popup = [](cef_life_span_handler_t* self, cef_browser_t* browser,
                              cef_frame_t* frame, int, const cef_string_t* target_url,
                              const cef_string_t*, cef_window_open_disposition_t, int,
                              const cef_popup_features_t*, cef_window_info_t*, cef_client_t**,
                              cef_browser_settings_t*, cef_dictionary_value_t**, int*) {
      auto* h = HostObject::self<TestLifeSpan>(self);
      h->hooks_->events->add("on_before_popup");
      cef_string_utf8_t utf8{};
      // The popup hook receives the target URL as UTF-8; a null str from the conversion becomes an
      // empty URL.
      cef_string_utf16_to_utf8(target_url->str, target_url->length, &utf8);
      const std::string url(utf8.str != nullptr ? utf8.str : "", utf8.length);
      cef_string_utf8_clear(&utf8);
      const int blocked = h->hooks_->popup ? h->hooks_->popup(url) : 0;
      // Only browser and frame are released here, because they are the only counted objects among
      // the arguments this callback gets.
      drop(browser);
      drop(frame);
      return blocked;
    };
    c()->do_close = [](cef_life_span_handler_t* self, cef_browser_t* browser) {
      auto* h = HostObject::self<TestLifeSpan>(self);
      h->hooks_->events->add("do_close");
      drop(browser);
      // do_close only logs; no hook can change its answer of 0.
      return 0;
    };
    c()->on_before_close = [](cef_life_span_handler_t* self, cef_browser_t* browser) {
      auto* h = HostObject::self<TestLifeSpan>(self);
      // before_close receives the browser while it is still borrowed, before the drop below.
      h->hooks_->events->add("on_before_close");
      if (h->hooks_->before_close) {
        h->hooks_->before_close(browser);
      }
      drop(browser);
    };
  }

 private:
  std::shared_ptr<ClientHooks> hooks_;
};

}  // namespace

void Events::add(std::string event) {
  // Callbacks come from the UI and IO threads, so every access to events_ takes the mutex.
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

std::vector<std::string> Events::list() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so a test can inspect it while callbacks keep appending.
  return events_;
}

std::string url_of(cef_request_t* request) {
  // from_userfree frees the URL string the framework returned, and gives "<null>" when there is no
  // URL.
  return from_userfree(request->get_url(request));
}

TestClient::TestClient(std::shared_ptr<ClientHooks> hooks) : hooks_(std::move(hooks)) {
  c()->get_life_span_handler = [](cef_client_t* self) -> cef_life_span_handler_t* {
    // Each getter call returns a newly made handler with one reference, which passes to the
    // caller.
    return (new TestLifeSpan(HostObject::self<TestClient>(self)->hooks_))->c();
  };
  c()->get_request_handler = [](cef_client_t* self) -> cef_request_handler_t* {
    return (new TestRequestHandler(HostObject::self<TestClient>(self)->hooks_))->c();
  };
}

TestWindowDelegate::TestWindowDelegate(std::shared_ptr<WindowHooks> hooks)
    : hooks_(std::move(hooks)) {
  auto* c = this->c();
  c->on_window_created = [](cef_window_delegate_t* self, cef_window_t* window) {
    auto* d = HostObject::self<TestWindowDelegate>(self);
    d->hooks_->events->add("on_window_created");
    if (d->hooks_->created) {
      d->hooks_->created(window);
    }
    drop(window);
  };
  c->on_window_closing = [](cef_window_delegate_t* self, cef_window_t* window) {
    HostObject::self<TestWindowDelegate>(self)->hooks_->events->add("on_window_closing");
    drop(window);
  };
  c->on_window_destroyed = [](cef_window_delegate_t* self, cef_window_t* window) {
    HostObject::self<TestWindowDelegate>(self)->hooks_->events->add("on_window_destroyed");
    drop(window);
  };
  c->on_window_activation_changed = [](cef_window_delegate_t* self, cef_window_t* window,
                                       int active) {
    HostObject::self<TestWindowDelegate>(self)->hooks_->events->add(
        fmt::format("on_window_activation_changed {}", active));
    drop(window);
  };
  c->can_close = [](cef_window_delegate_t* self, cef_window_t* window) {
    auto* d = HostObject::self<TestWindowDelegate>(self);
    d->hooks_->events->add("can_close");
    // Without a can_close hook the window may close (1).
    const int answer = d->hooks_->can_close ? d->hooks_->can_close(window) : 1;
    drop(window);
    return answer;
  };
  c->can_resize = [](cef_window_delegate_t*, cef_window_t* window) {
    drop(window);
    // Always answers 0, whatever the hooks hold.
    return 0;
  };
}

Text::Text(std::string_view utf8) {
  // The destructor clears value_. Copying is deleted, so the buffer is released exactly once.
  cef_string_utf8_to_utf16(utf8.data(), utf8.size(), &value_);
}

Text::~Text() {
  cef_string_utf16_clear(&value_);
}

}  // namespace vt::standin::testing
