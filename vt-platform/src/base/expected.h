// vt::expected — std::expected where the standard library offers it.
//
// clang 14 (our fuzzing and analysis compiler) cannot instantiate libstdc++ 12's <expected>, so
// there the same names come from a small stand-in with the subset of the interface this code
// base uses: construction from a value (or in place) or from vt::unexpected, has_value / operator
// bool, value, operator* / ->, error, value_or. Code that compiles against one compiles against
// both.
#pragma once

#include <version>

#if defined(__cpp_lib_expected)

#include <expected>

namespace vt {
// An alias, so vt::expected<T, E> is std::expected<T, E> itself and both names mix freely.
template <class T, class E>
using expected = std::expected<T, E>;
using std::unexpected;
}  // namespace vt

#else

#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>

namespace vt {

// Marks a value as the error, so expected's constructors put it in the error alternative even
// where E could also convert to T.
template <class E>
class unexpected {
 public:
  constexpr explicit unexpected(E error) : error_(std::move(error)) {}
  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }

 private:
  E error_;
};

// unexpected(std::string(...)) deduces unexpected<std::string>; a string literal decays to
// unexpected<const char*>, which expected's constructors still turn into a std::string error.
template <class E>
unexpected(E) -> unexpected<E>;

// Holds either a T or an E; value() checks which one, while operator* and operator-> do not.
template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  // Default-constructs the value, and only when T allows it.
  constexpr expected() requires std::is_default_constructible_v<T>
      : storage_(std::in_place_index<0>) {}
  // Excludes expected itself, so copying and moving stay the implicit ones, and in_place_t, so
  // tagged calls reach the constructor below.
  template <class U = T>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::remove_cvref_t<U>, expected> &&
           !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>) constexpr expected(U&& value)
      : storage_(std::in_place_index<0>, std::forward<U>(value)) {}
  template <class... Args>
  constexpr explicit expected(std::in_place_t, Args&&... args)
      : storage_(std::in_place_index<0>, std::forward<Args>(args)...) {}
  // G may differ from E: E is built from G, as std::string from const char*.
  template <class G>
  constexpr expected(const unexpected<G>& error)
      : storage_(std::in_place_index<1>, error.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& error)
      : storage_(std::in_place_index<1>, std::move(error).error()) {}

  constexpr bool has_value() const noexcept { return storage_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }

  // The comma runs check first, so reading the value of an error aborts instead of throwing.
  constexpr T& value() & { return check(), std::get<0>(storage_); }
  constexpr const T& value() const& { return check(), std::get<0>(storage_); }
  constexpr T&& value() && { return check(), std::get<0>(std::move(storage_)); }
  // Unchecked: on an error std::get throws std::bad_variant_access.
  constexpr T& operator*() & { return std::get<0>(storage_); }
  constexpr const T& operator*() const& { return std::get<0>(storage_); }
  constexpr T&& operator*() && { return std::get<0>(std::move(storage_)); }
  constexpr T* operator->() { return &std::get<0>(storage_); }
  constexpr const T* operator->() const { return &std::get<0>(storage_); }

  constexpr E& error() & { return std::get<1>(storage_); }
  constexpr const E& error() const& { return std::get<1>(storage_); }
  constexpr E&& error() && { return std::get<1>(std::move(storage_)); }

  // The fallback is converted to T only when there is no value.
  template <class U>
  constexpr T value_or(U&& fallback) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  constexpr T value_or(U&& fallback) && {
    return has_value() ? std::move(**this) : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  constexpr void check() const {
    if (!has_value())
      std::abort();
  }
  // Index 0 is the value and 1 the error; the in_place_index tags keep them apart even when T and
  // E are one type.
  std::variant<T, E> storage_;
};

// The void case holds std::monostate in place of a value.
template <class E>
class expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  constexpr expected() noexcept : storage_(std::in_place_index<0>) {}
  template <class G>
  constexpr expected(const unexpected<G>& error)
      : storage_(std::in_place_index<1>, error.error()) {}
  template <class G>
  constexpr expected(unexpected<G>&& error)
      : storage_(std::in_place_index<1>, std::move(error).error()) {}

  constexpr bool has_value() const noexcept { return storage_.index() == 0; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // Aborts on an error, like the checked value() of the general template.
  constexpr void value() const {
    if (!has_value())
      std::abort();
  }
  // Nothing to dereference; it exists so *result compiles for void as for other T.
  constexpr void operator*() const noexcept {}

  constexpr E& error() & { return std::get<1>(storage_); }
  constexpr const E& error() const& { return std::get<1>(storage_); }
  constexpr E&& error() && { return std::get<1>(std::move(storage_)); }

 private:
  std::variant<std::monostate, E> storage_;
};

}  // namespace vt

#endif
