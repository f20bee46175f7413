// Host-side objects for the stand-in's tests: what a host's handler template does, small.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <utility>

#include "include/capi/cef_app_capi.h"
#include "include/capi/cef_browser_capi.h"
#include "include/capi/cef_client_capi.h"
#include "include/capi/cef_command_line_capi.h"
#include "include/capi/cef_image_capi.h"
#include "include/capi/cef_life_span_handler_capi.h"
#include "include/capi/cef_request_capi.h"
#include "include/capi/cef_request_handler_capi.h"
#include "include/capi/cef_resource_request_handler_capi.h"
#include "include/capi/cef_task_capi.h"
#include "include/capi/views/cef_browser_view_capi.h"
#include "include/capi/views/cef_window_capi.h"
#include "include/cef_api_hash.h"
#include "include/cef_version.h"

namespace vt::standin::testing {

// Host objects alive right now (all kinds).
int live_host_objects();
void count_host_object(int delta);

// Releases the reference that came with an argument (any counted structure; null is fine).
template <class T>
void drop(T* object) {
  if (object != nullptr) {
    auto* base = reinterpret_cast<cef_base_ref_counted_t*>(object);
    base->release(base);
  }
}

// A counted host object: the C structure first, then the object. Count starts at 1.
template <class C>
class HostObject {
 public:
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;

  C* c() { return &glue_.c; }
  int refs() const { return refs_.load(); }
  void add_ref() { refs_.fetch_add(1); }
  void release() {
    if (refs_.fetch_sub(1) == 1) {
      delete this;
    }
  }
  // A new reference for handing the object over.
  C* pass() {
    add_ref();
    return c();
  }

  template <class T>
  static T* self(C* c) {
    return static_cast<T*>(reinterpret_cast<Glue*>(c)->owner);
  }

 protected:
  HostObject() {
    auto* base = reinterpret_cast<cef_base_ref_counted_t*>(&glue_.c);
    base->size = sizeof(C);
    base->add_ref = [](cef_base_ref_counted_t* b) { owner_of(b)->add_ref(); };
    base->release = [](cef_base_ref_counted_t* b) {
      auto* o = owner_of(b);
      const bool last = o->refs() == 1;
      o->release();
      return last ? 1 : 0;
    };
    base->has_one_ref = [](cef_base_ref_counted_t* b) { return owner_of(b)->refs() == 1 ? 1 : 0; };
    base->has_at_least_one_ref = [](cef_base_ref_counted_t* b) {
      return owner_of(b)->refs() >= 1 ? 1 : 0;
    };
    note_created(+1);
  }
  virtual ~HostObject() { note_created(-1); }

 private:
  struct Glue {
    C c{};
    HostObject* owner;
  };
  static HostObject* owner_of(cef_base_ref_counted_t* b) {
    return reinterpret_cast<Glue*>(b)->owner;
  }
  static void note_created(int delta) { count_host_object(delta); }

  Glue glue_{C{}, this};
  std::atomic<int> refs_{1};
};

// A task running `body`.
class TestTask final : public HostObject<cef_task_t> {
 public:
  static cef_task_t* make(std::function<void()> body);

 private:
  explicit TestTask(std::function<void()> body);
  std::function<void()> body_;
};

// Posts `body` as a task; returns cef_post_delayed_task's answer.
int post(cef_thread_id_t thread, std::function<void()> body, int64_t delay_ms = 0);

// What on_already_running_app_relaunch answers, given the relaunch's command line (borrowed).
using Relaunch = std::function<int(cef_command_line_t*)>;

class TestHandler final : public HostObject<cef_browser_process_handler_t> {
 public:
  // Without `relaunch` the handler leaves on_already_running_app_relaunch out.
  explicit TestHandler(std::function<void()> on_context_initialized, Relaunch relaunch = {});

 private:
  std::function<void()> on_context_initialized_;
  Relaunch relaunch_;
};

class TestApp final : public HostObject<cef_app_t> {
 public:
  // The handler's on_context_initialized runs `on_context_initialized`.
  explicit TestApp(std::function<void()> on_context_initialized);

  std::atomic<int> command_line_calls{0};
  std::atomic<int> scheme_calls{0};
  std::atomic<int> handler_calls{0};
  std::string process_type_seen;
  // Given to the browser-process handler the app makes (set before cef_initialize).
  Relaunch relaunch;

 private:
  std::function<void()> on_context_initialized_;
};

// Settings as a host fills them: zero, size word set.
cef_settings_t default_settings();

std::u16string to_u16(std::string_view utf8);
std::string text_of(const cef_string_t& s);
// The text of a string the framework returned, which it frees; "<null>" for NULL.
std::string from_userfree(cef_string_userfree_t s);

}  // namespace vt::standin::testing
