// Pipe handles on every system: bytes, end of file, a broken pipe and ownership.
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <thread>

#include "os/handle.h"
#include "os/tests/test_pipe.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace vt::os {
namespace {

using testing::is_open;
using testing::make_test_pipe;

std::span<const std::byte> bytes_of(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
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
  // Windows' ReadFile answers ERROR_BROKEN_PIPE once the writer is gone: that is the end too.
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

TEST(Handle, WriteToAClosedReaderIsBrokenPipeNotASignal) {
  auto pipe = make_test_pipe();
  ASSERT_FALSE(pipe.read_end.close());
  // Windows' WriteFile answers ERROR_NO_DATA (232) or ERROR_BROKEN_PIPE (109) here; both are
  // the portable broken pipe.
  const auto written = write_some(pipe.write_end.get(), bytes_of("x"));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), std::make_error_code(std::errc::broken_pipe));
#ifndef _WIN32
  // The SIGPIPE raised by the write was consumed, not left pending for later.
  sigset_t pending;
  sigemptyset(&pending);
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
#endif
}

TEST(OwnedHandle, ClosesOnceWhateverHappensToIt) {
  auto pipe = make_test_pipe();
  const NativeHandle raw = pipe.read_end.get();

  // close() twice: the second call is a successful no-op.
  EXPECT_FALSE(pipe.read_end.close());
  EXPECT_FALSE(is_open(raw));
  EXPECT_FALSE(pipe.read_end.close());
  EXPECT_FALSE(pipe.read_end.is_valid());

  // take() hands the handle over: the owner no longer closes it.
  const NativeHandle taken = pipe.write_end.take();
  { const OwnedHandle gone = std::move(pipe.write_end); }
  EXPECT_TRUE(is_open(taken));

  // Moving transfers ownership; the destructor of the last owner closes.
  {
    OwnedHandle first(taken);
    OwnedHandle second = std::move(first);
    EXPECT_FALSE(first.is_valid());
    EXPECT_EQ(second.get(), taken);
  }
  EXPECT_FALSE(is_open(taken));
}

// A handle that is open but not a pipe: a file of the system's.
OwnedHandle open_file() {
#ifdef _WIN32
  const HANDLE file = ::CreateFileW(L"NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  return OwnedHandle(reinterpret_cast<std::uintptr_t>(file));
#else
  return OwnedHandle(static_cast<NativeHandle>(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
#endif
}

// Whether a child process would get `handle`.
bool is_inheritable(NativeHandle handle) {
#ifdef _WIN32
  DWORD flags = 0;
  ::GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)), &flags);
  return (flags & HANDLE_FLAG_INHERIT) != 0;
#else
  return (::fcntl(static_cast<int>(handle), F_GETFD) & FD_CLOEXEC) == 0;
#endif
}

// Another handle (descriptor) of the same object.
OwnedHandle duplicate(NativeHandle handle) {
#ifdef _WIN32
  HANDLE copy = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(),
                    reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle)),
                    ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
  return OwnedHandle(reinterpret_cast<std::uintptr_t>(copy));
#else
  return OwnedHandle(
      static_cast<NativeHandle>(::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0)));
#endif
}

TEST(Handle, InspectTellsPipesFromClosedHandlesAndFiles) {
  auto pipe = make_test_pipe();
  EXPECT_EQ(inspect_handle(pipe.read_end.get(), HandleUse::read), HandleKind::pipe_or_socket);
  EXPECT_EQ(inspect_handle(pipe.write_end.get(), HandleUse::write), HandleKind::pipe_or_socket);
  // Each end of a pipe carries bytes one way.
  EXPECT_EQ(inspect_handle(pipe.read_end.get(), HandleUse::write), HandleKind::wrong_access);
  EXPECT_EQ(inspect_handle(pipe.write_end.get(), HandleUse::read), HandleKind::wrong_access);
  const OwnedHandle file = open_file();
  ASSERT_TRUE(file.is_valid());
  EXPECT_EQ(inspect_handle(file.get(), HandleUse::write), HandleKind::other);
  const NativeHandle closed = pipe.read_end.get();
  EXPECT_FALSE(pipe.read_end.close());
  for (const HandleUse use : {HandleUse::read, HandleUse::write}) {
    EXPECT_EQ(inspect_handle(closed, use), HandleKind::not_open);
    EXPECT_EQ(inspect_handle(INVALID_NATIVE_HANDLE, use), HandleKind::not_open);
  }
  EXPECT_FALSE(is_standard_stream(pipe.write_end.get()));
}

// One pipe end under two numbers is one object; another pipe is not.
TEST(Handle, SameObjectUnderAnotherNumber) {
  auto pipe = make_test_pipe();
  auto other = make_test_pipe();
  const OwnedHandle copy = duplicate(pipe.write_end.get());
  ASSERT_TRUE(copy.is_valid());
  EXPECT_TRUE(same_object(pipe.write_end.get(), pipe.write_end.get()));
  EXPECT_TRUE(same_object(pipe.write_end.get(), copy.get()));
  EXPECT_TRUE(same_object(copy.get(), pipe.write_end.get()));
  EXPECT_FALSE(same_object(pipe.write_end.get(), other.write_end.get()));
  EXPECT_FALSE(same_object(pipe.write_end.get(), INVALID_NATIVE_HANDLE));
#ifndef _WIN32
  // Both ends of a POSIX pipe are one inode: reading one takes what was written to the other.
  EXPECT_TRUE(same_object(pipe.write_end.get(), pipe.read_end.get()));
#endif
}

// Windows ignores the two low bits of a handle value, and no inherited handle is wider than 32
// bits: numbers that alias a handle are the same handle, and wide ones are nobody's.
TEST(Handle, NumbersThatAliasAHandleAreThatHandle) {
  auto pipe = make_test_pipe();
  const NativeHandle handle = pipe.write_end.get();
  EXPECT_TRUE(same_handle(handle, handle));
  EXPECT_FALSE(same_handle(handle, pipe.read_end.get()));
#ifdef _WIN32
  EXPECT_TRUE(same_handle(handle, handle | 3));
  EXPECT_EQ(inspect_handle(handle | (NativeHandle{1} << 32), HandleUse::write),
            HandleKind::not_open);
  const auto output = reinterpret_cast<std::uintptr_t>(::GetStdHandle(STD_OUTPUT_HANDLE));
  if (output != 0 && output != reinterpret_cast<std::uintptr_t>(INVALID_HANDLE_VALUE)) {
    EXPECT_TRUE(is_standard_stream(output | 1));
  }
#else
  EXPECT_FALSE(same_handle(handle, handle ^ 1));
#endif
}

TEST(Handle, MadeNonInheritableStaysOutOfChildren) {
#ifdef _WIN32
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, &inherit, 0));
  const OwnedHandle owned_read(reinterpret_cast<std::uintptr_t>(read_end));
  const OwnedHandle handle(reinterpret_cast<std::uintptr_t>(write_end));
#else
  std::array<int, 2> fds{};
  ASSERT_EQ(::pipe(fds.data()), 0);
  const OwnedHandle owned_read(static_cast<NativeHandle>(fds[0]));
  const OwnedHandle handle(static_cast<NativeHandle>(fds[1]));
#endif
  ASSERT_TRUE(is_inheritable(handle.get()));
  EXPECT_FALSE(make_non_inheritable(handle.get()));
  EXPECT_FALSE(is_inheritable(handle.get()));
}

}  // namespace
}  // namespace vt::os
