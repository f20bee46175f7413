// A POSIX file descriptor with one owner.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/scoped_handle.h"

namespace vt {

struct FdTraits {
  using Value = int;
  static constexpr int invalid() noexcept { return -1; }
  static constexpr bool is_valid(int fd) noexcept { return fd >= 0; }
  // Not retried on EINTR: Linux has released the descriptor by then.
  static std::error_code close(int fd) noexcept {
    return ::close(fd) == 0 ? std::error_code() : std::error_code(errno, std::system_category());
  }
};

using UniqueFd = ScopedHandle<FdTraits>;

}  // namespace vt
