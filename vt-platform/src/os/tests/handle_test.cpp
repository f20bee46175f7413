/*
 * Tests the OS handle wrappers. A blocking pipe read interrupted by a signal whose handler was
 * installed without SA_RESTART must come back as an interrupted error rather than be retried.
 * Reads, writes and closes on the invalid handle must each return bad_file_descriptor instead of
 * crashing.
 */
#include "os/handle.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "os/tests/test_pipe.h"

namespace vt::os {
namespace {

// Does nothing; the test needs it only so that delivery of SIGUSR1 makes the blocked read return
// EINTR rather than killing the process.
extern "C" void ignore_signal(int) {}

TEST(Handle, InterruptedReadSurfacesAsInterrupted) {
  struct sigaction action {};
  action.sa_handler = ignore_signal;  // no SA_RESTART: the read returns EINTR
  sigemptyset(&action.sa_mask);
  // Keeps the prior SIGUSR1 action so it can be put back once the reader has joined.
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  auto pipe = testing::make_test_pipe();
  std::atomic<bool> done{false};
  std::error_code error;
  std::thread reader([&] {
    std::array<std::byte, 1> buffer{};
    const auto result = read_some(pipe.read_end.get(), buffer);
    if (!result)
      error = result.error();
    done = true;
  });
  // The signal is resent every 5 ms until the reader finishes, because a signal that arrives
  // before the reader is blocked in read_some interrupts nothing.
  while (!done) {
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  reader.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(error, std::errc::interrupted);
}

TEST(Handle, InvalidHandleIsAnErrorNotACrash) {
  std::array<std::byte, 1> buffer{};
  EXPECT_EQ(read_some(INVALID_NATIVE_HANDLE, buffer).error(), std::errc::bad_file_descriptor);
  EXPECT_EQ(write_some(INVALID_NATIVE_HANDLE, buffer).error(), std::errc::bad_file_descriptor);
  EXPECT_EQ(close_handle(INVALID_NATIVE_HANDLE), std::errc::bad_file_descriptor);
}

}  // namespace
}  // namespace vt::os
