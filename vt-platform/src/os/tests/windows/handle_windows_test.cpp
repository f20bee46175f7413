#include <gtest/gtest.h>
#include <windows.h>

#include <array>

#include "os/handle.h"
#include "os/tests/test_pipe.h"

namespace vt::os {
namespace {

using testing::make_test_pipe;

std::error_code win32(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
}

TEST(Handle, OtherFailuresKeepTheWindowsError) {
  auto pipe = make_test_pipe();
  std::array<std::byte, 1> buffer{};
  // The write end of an anonymous pipe has no read access.
  EXPECT_EQ(read_some(pipe.write_end.get(), buffer).error(), win32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(write_some(pipe.read_end.get(), buffer).error(), win32(ERROR_ACCESS_DENIED));
}

TEST(Handle, InvalidHandleIsAnErrorNotACrash) {
  std::array<std::byte, 1> buffer{};
  for (const NativeHandle invalid : {INVALID_NATIVE_HANDLE, NativeHandle{0}}) {
    EXPECT_EQ(read_some(invalid, buffer).error(), win32(ERROR_INVALID_HANDLE));
    EXPECT_EQ(write_some(invalid, buffer).error(), win32(ERROR_INVALID_HANDLE));
    EXPECT_EQ(close_handle(invalid), win32(ERROR_INVALID_HANDLE));
  }
}

}  // namespace
}  // namespace vt::os
