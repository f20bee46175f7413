// A counted reference to an object of the host (app, handlers, tasks, delegates, clients).
// Every such reference the stand-in holds is counted by kind, so tests can check that the
// stand-in let go of all of them.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "include/capi/cef_base_capi.h"

namespace vt::standin {

void count_host_reference(const char* kind, int delta);

template <class C>
class HostRef {
 public:
  HostRef() = default;
  HostRef(std::nullptr_t) {}

  // Takes over the reference that came with `object` (an argument or a returned value).
  static HostRef adopt(C* object, const char* kind) { return HostRef(object, kind); }
  // Adds a reference of the stand-in's own.
  static HostRef retain(C* object, const char* kind) {
    if (object != nullptr) {
      base_of(object)->add_ref(base_of(object));
    }
    return HostRef(object, kind);
  }

  HostRef(const HostRef& other) : HostRef(retain(other.object_, other.kind_)) {}
  HostRef(HostRef&& other) noexcept
      : object_(std::exchange(other.object_, nullptr)), kind_(other.kind_) {}
  HostRef& operator=(HostRef other) noexcept {
    std::swap(object_, other.object_);
    std::swap(kind_, other.kind_);
    return *this;
  }
  ~HostRef() { reset(); }

  void reset() {
    if (C* object = std::exchange(object_, nullptr)) {
      count_host_reference(kind_, -1);
      base_of(object)->release(base_of(object));
    }
  }

  C* get() const { return object_; }
  C* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  const char* kind() const { return kind_; }

  // A new reference for handing the object back to the host as an argument or result.
  C* pass() const {
    if (object_ != nullptr) {
      base_of(object_)->add_ref(base_of(object_));
    }
    return object_;
  }

 private:
  HostRef(C* object, const char* kind) : object_(object), kind_(kind) {
    if (object_ != nullptr) {
      count_host_reference(kind_, +1);
    }
  }
  static cef_base_ref_counted_t* base_of(C* object) {
    return reinterpret_cast<cef_base_ref_counted_t*>(object);
  }

  C* object_ = nullptr;
  const char* kind_ = "";
};

}  // namespace vt::standin
