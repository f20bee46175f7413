// Test helpers: an anonymous pipe whose two ends the test owns, not inherited by children, and
// whether a handle is open.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdint>

#include "os/handle.h"

namespace vt::os::testing {

struct TestPipe {
  OwnedHandle read_end;
  OwnedHandle write_end;
};

// Both ends invalid when the system refuses a pipe.
inline TestPipe make_test_pipe() {
#ifdef _WIN32
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, nullptr, 0))
    return {};
  return {OwnedHandle(reinterpret_cast<std::uintptr_t>(read_end)),
          OwnedHandle(reinterpret_cast<std::uintptr_t>(write_end))};
#else
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0)
    return {};
  return {OwnedHandle(static_cast<NativeHandle>(fds[0])),
          OwnedHandle(static_cast<NativeHandle>(fds[1]))};
#endif
}

// Whether `handle` is open in this process.
inline bool is_open(NativeHandle handle) {
#ifdef _WIN32
  DWORD flags = 0;
  return ::GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)),
                                &flags) != 0;
#else
  return ::fcntl(static_cast<int>(handle), F_GETFD) != -1;
#endif
}

}  // namespace vt::os::testing
