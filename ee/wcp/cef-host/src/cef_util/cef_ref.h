// CefRef: one counted reference to a framework object.
//
// Every object that crosses the C API starts with `cef_base_ref_counted_t` (directly or through
// nested base structures, all at offset 0). Adopting a reference and adding one are separate,
// named operations so that each call site says which of the two it means:
//   - CefRef<T>::adopt(p): take over the reference that `p` carries (a returned object, a
//     callback argument);
//   - CefRef<T>::retain(p): add a reference of our own to an object we only borrow.
// Handing a reference back to the framework (an argument the callee consumes, a returned
// handler) is `pass()` (gives this one away) or `share()` (gives away a new one, keeps ours).
#pragma once

#include <utility>

#include "include/capi/cef_base_capi.h"

namespace vt::cef_host {

template <class T>
cef_base_ref_counted_t* base_of(T* object) noexcept {
  // The base structure sits at offset 0 of every counted structure, however deeply nested.
  return reinterpret_cast<cef_base_ref_counted_t*>(object);
}

template <class T>
class CefRef {
 public:
  CefRef() noexcept = default;
  CefRef(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] static CefRef adopt(T* object) noexcept { return CefRef(object); }
  [[nodiscard]] static CefRef retain(T* object) noexcept {
    if (object != nullptr)
      base_of(object)->add_ref(base_of(object));
    return CefRef(object);
  }

  CefRef(const CefRef& other) noexcept : object_(other.object_) { add_ref(); }
  CefRef(CefRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  CefRef& operator=(CefRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~CefRef() { reset(); }

  void reset() noexcept {
    if (T* object = std::exchange(object_, nullptr))
      base_of(object)->release(base_of(object));
  }

  // Gives this reference away; the caller's new owner releases it.
  [[nodiscard]] T* pass() noexcept { return std::exchange(object_, nullptr); }
  // Gives away a new reference and keeps this one.
  [[nodiscard]] T* share() const noexcept {
    add_ref();
    return object_;
  }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  explicit CefRef(T* object) noexcept : object_(object) {}
  void add_ref() const noexcept {
    if (object_ != nullptr)
      base_of(object_)->add_ref(base_of(object_));
  }

  T* object_ = nullptr;
};

}  // namespace vt::cef_host
