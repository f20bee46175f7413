// The control-pipe watcher on real pipes and a real thread, closing the browsers through the
// stand-in's UI loop.
#include "handler/control_pipe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "handler/client_state.h"
#include "handler/result_slot.h"
#include "handler/tests/test_doubles.h"
#include "log/testing/log_capture.h"

namespace vt::cef_host {
namespace {

using testing::announce_created;
using testing::frame_bytes;
using testing::read_to_end;
using testing::SignInParts;
using vt::log::Level;
using vt::log::testing::LogCapture;
using vt::platform::Outcome;

// Log target of the watcher's lines, passed to every capture.count below.
constexpr std::string_view TARGET = "vt_cef::handler";

using ControlPipe = testing::FrameworkTest;

class ControlBytes : public ControlPipe, public ::testing::WithParamInterface<std::string> {};

// Each parameter is written in one go, and its content does not matter: a NUL, a 0xff byte and a
// whole string each produce one cancelled frame, one info line and one forced close.
TEST_P(ControlBytes, AnyBytesCancelOnce) {
  LogCapture capture;
  SignInParts sign_in(true);
  announce_created(sign_in.life_span, sign_in.browser);
  const std::string& bytes = GetParam();
  ASSERT_EQ(::write(static_cast<int>(sign_in.control->write_end.get()), bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));

  EXPECT_EQ(sign_in.finish(), frame_bytes(Outcome::cancelled()));
  EXPECT_EQ(capture.count(Level::Info, TARGET, "credential provider asked the window to close"),
            1U);
  EXPECT_EQ(sign_in.closes->forced.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Bytes, ControlBytes,
                         ::testing::Values(std::string(1, '\0'), std::string(1, '\xff'),
                                           std::string("several bytes")));

// Closing the only write end gives the watcher end-of-file, which is logged as a warning and
// cancels like a byte does.
TEST_F(ControlPipe, WriterClosingCancels) {
  LogCapture capture;
  SignInParts sign_in(true);
  announce_created(sign_in.life_span, sign_in.browser);
  static_cast<void>(sign_in.control->write_end.close());

  EXPECT_EQ(sign_in.finish(), frame_bytes(Outcome::cancelled()));
  EXPECT_EQ(capture.count(Level::Warn, TARGET, "control pipe closed; cancelling"), 1U);
  EXPECT_EQ(sign_in.closes->forced.load(), 1);
}

// The username outcome is written under the state lock before the writer closes. The watcher still
// warns, but the frame stays the username one, no write failure is logged, and one close request
// is counted.
TEST_F(ControlPipe, ClosedAfterAnOutcomeWritesNothingAndRequestsOneMoreClose) {
  LogCapture capture;
  SignInParts sign_in(true);
  announce_created(sign_in.life_span, sign_in.browser);
  {
    auto locked = sign_in.state->lock();
    write_result_once(locked.result_pipe(), Outcome::username("abc"));
  }
  static_cast<void>(sign_in.control->write_end.close());

  EXPECT_EQ(sign_in.finish(), frame_bytes(Outcome::username("abc")));
  EXPECT_EQ(capture.count(Level::Warn, TARGET, "control pipe closed; cancelling"), 1U);
  EXPECT_EQ(capture.find("failed to write").size(), 0U);
  EXPECT_EQ(sign_in.closes->requests.load(), 1);
}

// watch_control_pipe runs on this thread with the write end as its input, so it returns by itself
// and the frame can then be read. The NE check requires some system error text between the
// parentheses.
TEST_F(ControlPipe, ReadFailureCancelsWithAnErrorLine) {
  LogCapture capture;
  SignInParts sign_in(false);
  testing::Pipe control;
  // Reading the write end fails (bad file descriptor) rather than blocking.
  watch_control_pipe(sign_in.state, std::move(control.write_end));

  EXPECT_EQ(read_to_end(sign_in.result.read_end.get()), frame_bytes(Outcome::cancelled()));
  const auto errors = capture.find("control pipe read failed (");
  ASSERT_EQ(errors.size(), 1U);
  EXPECT_EQ(errors[0].level, Level::Error);
  EXPECT_TRUE(errors[0].message.ends_with("); cancelling")) << errors[0].message;
  EXPECT_NE(errors[0].message, "control pipe read failed (); cancelling");
}

// Whether the thread `tid` of this process sleeps in poll (or ppoll), as the kernel reports it.
bool asleep_in_poll(pid_t tid) {
  // The first field of this Linux proc file is the number of the system call the thread is blocked
  // in. If it cannot be read, the extraction fails and the answer is false.
  std::ifstream syscall("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  return (syscall >> number) && (number == SYS_poll || number == SYS_ppoll);
}

// A zero timeout makes poll return at once; 1 means the result pipe is readable, that is, it holds
// data or its writers are gone.
bool has_data(vt::os::NativeHandle handle) {
  pollfd target{static_cast<int>(handle), POLLIN, 0};
  return ::poll(&target, 1, 0) == 1;
}

// A credential provider may hand over a control pipe that is non-blocking. Empty, it is no
// reason to cancel: the watcher sleeps until something comes, then a byte cancels as ever.
TEST_F(ControlPipe, NonBlockingPipeCancelsOnlyOnceAByteCame) {
  LogCapture capture;
  SignInParts sign_in(false);
  testing::Pipe control;
  const int read_end = static_cast<int>(control.read_end.get());
  // Adds O_NONBLOCK to the read end's existing flags.
  ASSERT_EQ(::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) | O_NONBLOCK), 0);
  // Stays 0 until the watcher thread has stored its own id, which the wait loop below needs in
  // order to look up its system call.
  std::atomic<pid_t> watcher_tid{0};
  std::thread watcher(
      [&watcher_tid, state = sign_in.state, pipe = std::move(control.read_end)]() mutable {
        watcher_tid = ::gettid();
        watch_control_pipe(std::move(state), std::move(pipe));
      });

  // Either the watcher cancels on its own (wrong) or it goes to sleep waiting (right).
  const vt::os::NativeHandle result = sign_in.result.read_end.get();
  // Spins until the watcher has either written a frame, which would be an early cancel, or gone to
  // sleep in poll. Only then does the EXPECT_FALSE tell the two apart.
  while (watcher_tid == 0 || !(has_data(result) || asleep_in_poll(watcher_tid)))
    std::this_thread::yield();
  EXPECT_FALSE(has_data(result)) << "cancelled with nothing written to the control pipe";

  // One byte wakes the watcher, which cancels and returns, so the join cannot hang.
  ASSERT_EQ(::write(static_cast<int>(control.write_end.get()), "x", 1), 1);
  watcher.join();
  EXPECT_EQ(read_to_end(result), frame_bytes(Outcome::cancelled()));
  EXPECT_EQ(capture.count(Level::Info, TARGET, "credential provider asked the window to close"),
            1U);
  EXPECT_TRUE(capture.find("control pipe read failed").empty());
}

// Four pipes, one per kind of event: a waiting byte gives ControlByteRead, a closed writer gives
// ControlPipeClosed, and waiting on a write end gives ControlReadFailed carrying
// bad_file_descriptor.
TEST(ControlPipeEvents, ClassifiesWhatEndedTheWait) {
  {
    testing::Pipe pipe;
    ASSERT_EQ(::write(static_cast<int>(pipe.write_end.get()), "x", 1), 1);
    EXPECT_TRUE(
        std::holds_alternative<ControlByteRead>(wait_for_control_event(pipe.read_end.get())));
  }
  {
    testing::Pipe pipe;
    static_cast<void>(pipe.write_end.close());
    EXPECT_TRUE(
        std::holds_alternative<ControlPipeClosed>(wait_for_control_event(pipe.read_end.get())));
  }
  {
    // Non-blocking: what is there decides as it does on a blocking pipe.
    testing::Pipe pipe;
    const int read_end = static_cast<int>(pipe.read_end.get());
    // Unlike the watcher test, F_SETFL here replaces the flags with O_NONBLOCK alone rather than
    // adding it.
    ASSERT_EQ(::fcntl(read_end, F_SETFL, O_NONBLOCK), 0);
    static_cast<void>(pipe.write_end.close());
    EXPECT_TRUE(
        std::holds_alternative<ControlPipeClosed>(wait_for_control_event(pipe.read_end.get())));
  }
  {
    testing::Pipe pipe;
    const auto event = wait_for_control_event(pipe.write_end.get());
    ASSERT_TRUE(std::holds_alternative<ControlReadFailed>(event));
    EXPECT_EQ(std::get<ControlReadFailed>(event).error, std::errc::bad_file_descriptor);
  }
}

}  // namespace
}  // namespace vt::cef_host
