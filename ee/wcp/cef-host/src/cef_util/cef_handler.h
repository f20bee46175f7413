// CefHandler<Impl>: turns a C++ class into a reference-counted framework structure.
//
// `Impl` names its structure as `using CType = cef_..._t;` and fills the callback slots it
// implements in `static void bind(CType&)`, each with `bind_slot<&Impl::method>(c.slot)`. The
// slots it leaves alone stay NULL, which the framework treats as its default behaviour. The
// object is made only through `make_handler<Impl>(...)`, which returns the creator's one
// reference; the last release destroys it. Thunks cast, call, return: no exception crosses the
// C boundary (the methods are noexcept), and the object's own data is reachable only from its
// slots.
#pragma once

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

#include "cef_util/cef_ref.h"

namespace vt::cef_host {

template <class Impl>
class CefHandler {
 public:
  using CType = typename Impl::CType;

  CefHandler(const CefHandler&) = delete;
  CefHandler& operator=(const CefHandler&) = delete;

  template <class... Args>
  static CefRef<CType> create(Args&&... args) {
    auto* handler = new CefHandler(std::forward<Args>(args)...);
    return CefRef<CType>::adopt(&handler->c_);
  }

  // The object behind a slot's `self`, whichever nested base structure the slot belongs to.
  template <class Self>
  static Impl& from(Self* self) noexcept {
    return reinterpret_cast<CefHandler*>(self)->impl_;
  }

  static int live_count() noexcept { return live_.load(std::memory_order_relaxed); }

 private:
  template <class... Args>
  explicit CefHandler(Args&&... args) : impl_(std::forward<Args>(args)...) {
    auto& base = *base_of(&c_);
    base.size = sizeof(CType);
    base.add_ref = &add_ref;
    base.release = &release;
    base.has_one_ref = &has_one_ref;
    base.has_at_least_one_ref = &has_at_least_one_ref;
    Impl::bind(c_);
    live_.fetch_add(1, std::memory_order_relaxed);
  }
  ~CefHandler() { live_.fetch_sub(1, std::memory_order_relaxed); }

  static CefHandler* self(cef_base_ref_counted_t* base) noexcept {
    return reinterpret_cast<CefHandler*>(base);
  }
  static void add_ref(cef_base_ref_counted_t* base) noexcept {
    self(base)->refs_.fetch_add(1, std::memory_order_relaxed);
  }
  static int release(cef_base_ref_counted_t* base) noexcept {
    CefHandler* handler = self(base);
    if (handler->refs_.fetch_sub(1, std::memory_order_acq_rel) != 1)
      return 0;
    delete handler;
    return 1;
  }
  static int has_one_ref(cef_base_ref_counted_t* base) noexcept {
    return self(base)->refs_.load(std::memory_order_acquire) == 1 ? 1 : 0;
  }
  static int has_at_least_one_ref(cef_base_ref_counted_t* base) noexcept {
    return self(base)->refs_.load(std::memory_order_acquire) >= 1 ? 1 : 0;
  }

  // Must stay the first member: slots receive a pointer to it as `self`.
  CType c_{};
  std::atomic<int> refs_{1};
  Impl impl_;
  static inline std::atomic<int> live_{0};
};

template <class Impl, class... Args>
CefRef<typename Impl::CType> make_handler(Args&&... args) {
  return CefHandler<Impl>::create(std::forward<Args>(args)...);
}

namespace detail {
template <class Method>
struct MethodClass;
template <class C, class R, class... A>
struct MethodClass<R (C::*)(A...) noexcept> {
  using type = C;
};
template <class C, class R, class... A>
struct MethodClass<R (C::*)(A...) const noexcept> {
  using type = C;
};
}  // namespace detail

// Fills one slot with a thunk that calls `Method` on the object behind `self`. The slot's own
// signature (self pointer first) decides the thunk's; the method takes the remaining arguments.
template <auto Method, class R, class Self, class... Args>
void bind_slot(R (*&slot)(Self*, Args...)) {
  using Impl = typename detail::MethodClass<decltype(Method)>::type;
  slot = [](Self* self, Args... args) noexcept -> R {
    return std::invoke(Method, CefHandler<Impl>::from(self), args...);
  };
}

}  // namespace vt::cef_host
