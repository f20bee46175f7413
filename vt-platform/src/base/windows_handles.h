// Windows kernel handles and sockets with one owner.
#pragma once

// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on

#include <system_error>

#include "base/scoped_handle.h"

namespace vt {

// Functions answer "no handle" with NULL or with INVALID_HANDLE_VALUE, depending on the function:
// both are invalid here.
struct WindowsHandleTraits {
  using Value = HANDLE;
  static Value invalid() noexcept { return nullptr; }
  static bool is_valid(Value handle) noexcept {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
  }
  static std::error_code close(Value handle) noexcept {
    return ::CloseHandle(handle)
               ? std::error_code()
               : std::error_code(static_cast<int>(::GetLastError()), std::system_category());
  }
};

struct WindowsSocketTraits {
  using Value = SOCKET;
  static Value invalid() noexcept { return INVALID_SOCKET; }
  static bool is_valid(Value socket) noexcept { return socket != INVALID_SOCKET; }
  static std::error_code close(Value socket) noexcept {
    return ::closesocket(socket) == 0
               ? std::error_code()
               : std::error_code(::WSAGetLastError(), std::system_category());
  }
};

using UniqueHandle = ScopedHandle<WindowsHandleTraits>;
using UniqueSocket = ScopedHandle<WindowsSocketTraits>;

}  // namespace vt
