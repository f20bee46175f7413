/*
 * Out-of-line members of OwnedHandle. Move assignment and the destructor discard close errors;
 * close() returns them.
 */
#include "os/handle.h"

namespace vt::os {

OwnedHandle& OwnedHandle::operator=(OwnedHandle&& other) noexcept {
  if (this != &other) {
    static_cast<void>(close());
    // Takes the other handle's value only after closing the current one, so the current handle is
    // never leaked.
    handle_ = other.release_value();
  }
  return *this;
}

OwnedHandle::~OwnedHandle() {
  static_cast<void>(close());
}

std::error_code OwnedHandle::close() noexcept {
  if (!is_valid()) {
    // An invalid value is normalized, and closing it reports no error, so a second close does
    // nothing.
    handle_ = INVALID_NATIVE_HANDLE;
    return {};
  }
  return close_handle(release_value());
}

}  // namespace vt::os
