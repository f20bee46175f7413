// The one owner of one system handle: a file descriptor, a Windows HANDLE or SOCKET, a handle
// number the process inherited. Move-only; the destructor closes what it still owns.
//
// Traits name the handle type and its rules:
//   using Value = ...;                       the handle type
//   static Value invalid() noexcept;         what "no handle" is stored as
//   static bool is_valid(Value) noexcept;    false for every value that names no handle
//   static std::error_code close(Value) noexcept;   the system's answer to closing it
#pragma once

#include <system_error>
#include <utility>

namespace vt {

template <typename Traits>
class ScopedHandle {
 public:
  using Value = typename Traits::Value;

  ScopedHandle() noexcept = default;
  explicit ScopedHandle(Value value) noexcept : value_(value) {}
  ScopedHandle(ScopedHandle&& other) noexcept : value_(other.take()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other)
      reset(other.take());
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { static_cast<void>(close()); }

  Value get() const noexcept { return value_; }
  bool is_valid() const noexcept { return Traits::is_valid(value_); }
  explicit operator bool() const noexcept { return is_valid(); }

  // Gives up ownership without closing; the caller closes the returned handle.
  [[nodiscard]] Value take() noexcept { return std::exchange(value_, Traits::invalid()); }

  // Closes now and reports the system's answer. Safe to call twice: the second call (or one on
  // an empty owner) does nothing and succeeds.
  std::error_code close() noexcept {
    const Value value = take();
    return Traits::is_valid(value) ? Traits::close(value) : std::error_code();
  }

  // Closes what it owns (ignoring the answer) and owns `value` instead.
  void reset(Value value = Traits::invalid()) noexcept {
    static_cast<void>(close());
    value_ = value;
  }

 private:
  Value value_ = Traits::invalid();
};

}  // namespace vt
