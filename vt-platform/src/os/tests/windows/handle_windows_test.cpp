#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <system_error>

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

// A read end in the no-wait mode reads "try again" while empty, not the end of the pipe; once
// waited on it is in the waiting mode, and a read takes the byte that comes.
TEST(Handle, NoWaitPipeReadsTryAgainUntilWaitedOn) {
  auto pipe = make_test_pipe();
  const HANDLE read_end =
      reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(pipe.read_end.get()));
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  ASSERT_TRUE(::SetNamedPipeHandleState(read_end, &mode, nullptr, nullptr));
  std::array<std::byte, 1> buffer{};
  EXPECT_EQ(read_some(pipe.read_end.get(), buffer).error(),
            std::make_error_code(std::errc::resource_unavailable_try_again));

  EXPECT_FALSE(wait_readable(pipe.read_end.get()));
  DWORD state = 0;
  ASSERT_TRUE(::GetNamedPipeHandleState(read_end, &state, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(state & PIPE_NOWAIT, 0U);
  const std::array<std::byte, 1> byte{std::byte{'x'}};
  ASSERT_EQ(write_some(pipe.write_end.get(), byte).value_or(0), 1U);
  EXPECT_EQ(read_some(pipe.read_end.get(), buffer).value_or(0), 1U);
  // A pipe already waiting stays as it was.
  EXPECT_FALSE(wait_readable(pipe.read_end.get()));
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
