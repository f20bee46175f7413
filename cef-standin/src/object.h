// Base of every object the stand-in hands to the host, and the registry that accounts for them.
//
// An object is alive while it has references: its own (held by the stand-in through Ref<T>)
// and the host's (taken through the C structure's add_ref/release slots, or handed over with a
// return value or callback argument). The registry maps each C structure address to its object,
// which lets the slots find their object and lets shutdown report what the host still holds.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "include/capi/cef_base_capi.h"

#include "records.h"
#include "standin/control.h"

namespace vt::standin {

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  std::uint64_t id() const { return id_; }
  std::string_view kind() const { return kind_; }
  std::uint64_t context() const { return context_; }
  int host_refs() const { return host_refs_.load(std::memory_order_acquire); }
  int total_refs() const { return total_refs_.load(std::memory_order_acquire); }

  void add_own_ref();
  // Adds an own reference unless the object is already being destroyed.
  bool try_add_own_ref();
  void release_own_ref();
  // A reference that goes to the host with a return value or a callback argument.
  void add_host_ref();
  // The host handed one of its references over to the stand-in (an argument it passed).
  void convert_host_ref_to_own();

  // Fills the four reference-counting slots and the size word of this object's C structure.
  static void install_base(cef_base_ref_counted_t* base, std::size_t size);

  // Before a slot of this object runs for the host: records a fault when the framework's rules
  // forbid calls on it now (views off the UI thread, a destroyed window, ...).
  virtual void check_slot_call() {}

 protected:
  // `c_struct` is the address of the object's C structure (the host's handle to it).
  Object(std::string_view kind, const void* c_struct);
  virtual ~Object();

 private:
  friend struct BaseSlots;
  // Returns true when the object was destroyed.
  bool release_host_ref();
  void destroy_if_unreferenced(int remaining);

  const std::string_view kind_;
  const void* const c_struct_;
  const std::uint64_t id_;
  const std::uint64_t context_;
  std::atomic<int> total_refs_{0};
  std::atomic<int> host_refs_{0};
};

// The stand-in's own counted reference to an object.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Adds a reference to `object` (may be null).
  static Ref retain(T* object) {
    if (object != nullptr) {
      object->add_own_ref();
    }
    return Ref(object);
  }
  // For back pointers that do not keep their target alive: null when it is being destroyed.
  static Ref retain_if_alive(T* object) {
    return object != nullptr && object->try_add_own_ref() ? Ref(object) : Ref();
  }
  Ref(const Ref& other) : Ref(retain(other.object_)) {}
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U>
  Ref(Ref<U>&& other) noexcept : object_(other.leak()) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { reset(); }

  void reset() {
    if (T* object = std::exchange(object_, nullptr)) {
      object->release_own_ref();
    }
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Takes over an own reference that was already added.
  static Ref adopt(T* object) { return Ref(object); }
  // Gives up the reference without releasing it (for conversions between Ref types).
  [[nodiscard]] T* leak() { return std::exchange(object_, nullptr); }

 private:
  explicit Ref(T* adopted) : object_(adopted) {}
  T* object_ = nullptr;
};

// Creates an object with one own reference.
template <class T, class... Args>
Ref<T> make(Args&&... args) {
  T* object = new T(std::forward<Args>(args)...);
  object->add_own_ref();
  return Ref<T>::adopt(object);
}

// Hands the host a new reference to `object` and returns its C structure (null for null).
template <class T>
auto* to_host(const Ref<T>& object) {
  if (!object) {
    return static_cast<decltype(object->c())>(nullptr);
  }
  object->add_host_ref();
  return object->c();
}

// The object behind a C structure the host passed in. Unknown or dead addresses are fatal;
// a null pointer yields null. A call once the framework has ended is a fault.
Object* find_object(const void* c_struct, std::string_view expected_kind);
std::string fmt_wrong_kind(const void* c_struct, std::string_view expected_kind);

template <class T>
T* object_of(const void* c_struct) {
  if (c_struct == nullptr) {
    return nullptr;
  }
  auto* object = dynamic_cast<T*>(find_object(c_struct, T::kKind));
  if (object == nullptr) {
    fatal_fault(fmt_wrong_kind(c_struct, T::kKind));
  }
  object->check_slot_call();
  return object;
}

// Adopts the reference that came with a C argument: the returned Ref owns it as a stand-in
// reference (the host gave its reference away).
template <class T>
Ref<T> adopt_from_host(const void* c_struct) {
  T* object = object_of<T>(c_struct);
  if (object == nullptr) {
    return nullptr;
  }
  object->convert_host_ref_to_own();
  return Ref<T>::adopt(object);
}

// Cycles of cef_initialize .. cef_shutdown: objects remember the cycle they were made in.
std::uint64_t current_context();
void begin_context();
void end_context();

std::vector<LiveObject> snapshot_live_objects();

}  // namespace vt::standin
