#include "os/handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

namespace vt::os {
namespace {

struct Pipe {
  OwnedHandle read_end;
  OwnedHandle write_end;
};

Pipe make_pipe() {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return Pipe{OwnedHandle(static_cast<NativeHandle>(fds[0])),
              OwnedHandle(static_cast<NativeHandle>(fds[1]))};
}

bool is_open(NativeHandle handle) {
  return ::fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

std::span<const std::byte> bytes_of(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

TEST(Handle, BytesGoThroughAPipeAndAClosedWriterReadsAsZero) {
  Pipe pipe = make_pipe();
  const auto written = write_some(pipe.write_end.get(), bytes_of("frame"));
  ASSERT_TRUE(written.has_value()) << written.error().message();
  EXPECT_EQ(*written, 5U);
  ASSERT_FALSE(pipe.write_end.close());

  std::array<std::byte, 16> buffer{};
  const auto first = read_some(pipe.read_end.get(), buffer);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.data()), *first), "frame");
  const auto second = read_some(pipe.read_end.get(), buffer);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, 0U);
}

TEST(Handle, WriteToAClosedReaderIsBrokenPipeNotASignal) {
  Pipe pipe = make_pipe();
  ASSERT_FALSE(pipe.read_end.close());
  const auto written = write_some(pipe.write_end.get(), bytes_of("x"));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), std::errc::broken_pipe);
  // The SIGPIPE raised by the write was consumed, not left pending for later.
  sigset_t pending;
  sigemptyset(&pending);
  ASSERT_EQ(sigpending(&pending), 0);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

extern "C" void ignore_signal(int) {}

TEST(Handle, InterruptedReadSurfacesAsInterrupted) {
  struct sigaction action {};
  action.sa_handler = ignore_signal;  // no SA_RESTART: the read returns EINTR
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  Pipe pipe = make_pipe();
  std::atomic<bool> done{false};
  std::error_code error;
  std::thread reader([&] {
    std::array<std::byte, 1> buffer{};
    const auto result = read_some(pipe.read_end.get(), buffer);
    if (!result)
      error = result.error();
    done = true;
  });
  while (!done) {
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reader.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(error, std::errc::interrupted);
}

TEST(OwnedHandle, ClosesOnceWhateverHappensToIt) {
  Pipe pipe = make_pipe();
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

TEST(Handle, InvalidHandleIsAnErrorNotACrash) {
  std::array<std::byte, 1> buffer{};
  EXPECT_EQ(read_some(INVALID_NATIVE_HANDLE, buffer).error(), std::errc::bad_file_descriptor);
  EXPECT_EQ(write_some(INVALID_NATIVE_HANDLE, buffer).error(), std::errc::bad_file_descriptor);
  EXPECT_EQ(close_handle(INVALID_NATIVE_HANDLE), std::errc::bad_file_descriptor);
}

}  // namespace
}  // namespace vt::os
