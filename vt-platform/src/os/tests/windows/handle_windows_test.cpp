#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <string_view>
#include <thread>

#include "os/handle.h"
#include "os/tests/test_pipe.h"

namespace vt::os {
namespace {

using testing::make_test_pipe;

HANDLE as_handle(NativeHandle handle) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
}

bool is_open(NativeHandle handle) {
  DWORD flags = 0;
  return ::GetHandleInformation(as_handle(handle), &flags) != 0;
}

std::span<const std::byte> bytes_of(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

std::error_code win32(DWORD code) {
  return {static_cast<int>(code), std::system_category()};
}

TEST(Handle, BytesGoThroughAPipeAndAClosedWriterReadsAsZero) {
  auto pipe = make_test_pipe();
  const auto written = write_some(pipe.write_end.get(), bytes_of("frame"));
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(*written, 5U);
  ASSERT_FALSE(pipe.write_end.close());

  std::array<std::byte, 16> buffer{};
  const auto first = read_some(pipe.read_end.get(), buffer);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.data()), *first), "frame");
  // ReadFile answers ERROR_BROKEN_PIPE once the writer is gone: that is the end of the data.
  const auto second = read_some(pipe.read_end.get(), buffer);
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_EQ(*second, 0U);
}

TEST(Handle, ABlockedReadEndsWhenTheWriterCloses) {
  auto pipe = make_test_pipe();
  std::array<std::byte, 1> buffer{};
  vt::expected<std::size_t, std::error_code> read = vt::unexpected(std::error_code());
  std::thread reader([&] { read = read_some(pipe.read_end.get(), buffer); });
  ASSERT_FALSE(pipe.write_end.close());
  reader.join();
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, 0U);
}

TEST(Handle, WriteToAClosedReaderIsBrokenPipe) {
  auto pipe = make_test_pipe();
  ASSERT_FALSE(pipe.read_end.close());
  // WriteFile answers ERROR_NO_DATA (232) here, ERROR_BROKEN_PIPE (109) elsewhere; both are the
  // portable broken pipe.
  const auto written = write_some(pipe.write_end.get(), bytes_of("x"));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), std::make_error_code(std::errc::broken_pipe));
}

TEST(Handle, OtherFailuresKeepTheWindowsError) {
  auto pipe = make_test_pipe();
  std::array<std::byte, 1> buffer{};
  // The write end of an anonymous pipe has no read access.
  EXPECT_EQ(read_some(pipe.write_end.get(), buffer).error(), win32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(write_some(pipe.read_end.get(), buffer).error(), win32(ERROR_ACCESS_DENIED));
}

TEST(Handle, OwnershipClosesExactlyOnce) {
  auto pipe = make_test_pipe();
  const NativeHandle raw = pipe.read_end.get();

  EXPECT_FALSE(pipe.read_end.close());
  EXPECT_FALSE(is_open(raw));
  EXPECT_FALSE(pipe.read_end.close());
  EXPECT_FALSE(pipe.read_end.is_valid());

  const NativeHandle taken = pipe.write_end.take();
  { const OwnedHandle gone = std::move(pipe.write_end); }
  EXPECT_TRUE(is_open(taken));
  {
    OwnedHandle first(taken);
    OwnedHandle second = std::move(first);
    EXPECT_FALSE(first.is_valid());
    EXPECT_EQ(second.get(), taken);
  }
  EXPECT_FALSE(is_open(taken));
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
