#include "request_context.h"

#include <mutex>

#include "api_rules.h"
#include "preferences.h"
#include "standin/export.h"
#include "utf.h"
#include "value.h"

namespace vt::standin {
namespace {

struct Global {
  std::mutex mutex;
  bool running = false;
  Ref<RequestContext> context;
};

Global& global() {
  // Allocated once and never deleted, so the state is never destroyed at process exit.
  static auto* instance = new Global;
  return *instance;
}

}  // namespace

// The framework keeps preferences on the UI thread: every preference slot checks it.
struct RequestContext::Slots {
  static RequestContext* self(cef_preference_manager_t* c) { return object_of<RequestContext>(c); }
  static RequestContext* self(cef_request_context_t* c) { return object_of<RequestContext>(c); }

  // Whether the stand-in knows the preference `name`, asked through `slot`.
  static int known(cef_preference_manager_t* c, const cef_string_t* name, std::string_view slot) {
    // Called only to map the host pointer to its object; the result is unused.
    self(c);
    if (!on_ui_thread(slot)) {
      return 0;
    }
    return vt::standin::has_preference(to_utf8(name)) ? 1 : 0;
  }

  static int CEF_CALLBACK has_preference(cef_preference_manager_t* c, const cef_string_t* name) {
    return known(c, name, "has_preference");
  }
  static cef_value_t* CEF_CALLBACK get_preference(cef_preference_manager_t* c,
                                                  const cef_string_t* name) {
    self(c);
    if (!on_ui_thread("get_preference")) {
      return nullptr;
    }
    const auto value = preference(to_utf8(name));
    return value ? to_host(make<Value>(*value)) : nullptr;
  }
  static int CEF_CALLBACK can_set_preference(cef_preference_manager_t* c,
                                             const cef_string_t* name) {
    return known(c, name, "can_set_preference");
  }
  static int CEF_CALLBACK set_preference(cef_preference_manager_t* c, const cef_string_t* name,
                                         cef_value_t* value, cef_string_t* error) {
    self(c);
    // Adopted before the thread check, so the reference the host passed is taken over on every
    // path, the refused one included.
    Ref<Value> given = adopt_from_host<Value>(value);
    if (!on_ui_thread("set_preference")) {
      return 0;
    }
    const auto set = vt::standin::set_preference(
        to_utf8(name), given ? std::optional<ValueData>(given->data()) : std::nullopt);
    if (!set) {
      if (error != nullptr) {
        // The failure text is written only when the host supplied an error string.
        assign(error, set.error());
      }
      return 0;
    }
    return 1;
  }
  static int CEF_CALLBACK is_same(cef_request_context_t* c, cef_request_context_t* other) {
    Ref<RequestContext> that = adopt_from_host<RequestContext>(other);
    return that.get() == self(c) ? 1 : 0;
  }
  static int CEF_CALLBACK is_global(cef_request_context_t* c) {
    self(c);
    return 1;
  }
};

RequestContext::RequestContext() : Object(kKind, &c_) {
  install_base(&c_.base.base, sizeof(c_));
  c_.base.has_preference = &Slots::has_preference;
  c_.base.get_preference = &Slots::get_preference;
  c_.base.can_set_preference = &Slots::can_set_preference;
  c_.base.set_preference = &Slots::set_preference;
  c_.is_same = &Slots::is_same;
  // is_sharing_with uses is_same: a context shares only with itself.
  c_.is_sharing_with = &Slots::is_same;
  c_.is_global = &Slots::is_global;
}

Ref<RequestContext> global_request_context() {
  auto& g = global();
  std::lock_guard lock(g.mutex);
  // Outside a cycle nothing is made and whatever g.context holds, null after a cycle ended, is
  // returned.
  if (g.running && !g.context) {
    g.context = make<RequestContext>();
  }
  return g.context;
}

void begin_request_context_cycle() {
  reset_preferences();
  auto& g = global();
  std::lock_guard lock(g.mutex);
  g.running = true;
}

void end_request_context_cycle() {
  Ref<RequestContext> context;
  {
    auto& g = global();
    std::lock_guard lock(g.mutex);
    g.running = false;
    // The context is moved out under the lock and released when the function returns, after the
    // lock is gone, so its destruction runs without g.mutex held.
    context = std::move(g.context);
  }
}

}  // namespace vt::standin

extern "C" VT_STANDIN_API cef_request_context_t* cef_request_context_get_global_context(void) {
  using namespace vt::standin;
  if (!may_call("cef_request_context_get_global_context", Allowed::while_running)) {
    return nullptr;
  }
  return to_host(global_request_context());
}
