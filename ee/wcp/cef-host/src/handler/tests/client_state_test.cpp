// The result slot through the client state: one frame at most, the handle always closed, and
// a record dropped with the slot full closes the pipe without a frame.
#include "handler/client_state.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>

#include "handler/lock_rank.h"
#include "handler/result_slot.h"
#include "handler/tests/test_doubles.h"
#include "log/testing/log_capture.h"
#include "reporting/reporting.h"

namespace vt::cef_host {
namespace {

using testing::frame_bytes;
using testing::hex_bytes;
using testing::Pipe;
using testing::read_to_end;
using vt::log::Level;
using vt::log::testing::CapturedRecord;
using vt::log::testing::LogCapture;
using vt::platform::Outcome;

// A closed descriptor makes F_GETFD fail with EBADF. Any other answer, including a failure for
// another reason, counts as open.
bool is_open(vt::os::NativeHandle handle) {
  return ::fcntl(static_cast<int>(handle), F_GETFD) != -1 || errno != EBADF;
}

// The record gets the pipe's write end, so the test keeps only the read end and reads end of file
// once the slot closes the handle.
std::shared_ptr<ClientState> state_over(Pipe& pipe) {
  return make_client_state("header-token", std::move(pipe.write_end));
}

struct FrameCase {
  const char* name;
  Outcome outcome;
  std::string hex;
};

// Each instance writes one outcome and compares the bytes that arrive against the hex of its case.
class WriteResultOnce : public ::testing::TestWithParam<FrameCase> {};

TEST_P(WriteResultOnce, WritesTheFrameThenEndOfFile) {
  Pipe pipe;
  auto state = state_over(pipe);
  {
    auto locked = state->lock();
    // The state lock is taken first, so the slot lock inside write_result_once keeps the rank
    // order.
    write_result_once(locked.result_pipe(), GetParam().outcome);
    EXPECT_FALSE(locked.result_pipe().holds_handle());
  }
  // The handle is closed by the write, not by the record going away.
  EXPECT_EQ(read_to_end(pipe.read_end.get()), hex_bytes(GetParam().hex));
}

// The name field names each instance, so a failing case reports as cancelled, username or
// empty_username.
INSTANTIATE_TEST_SUITE_P(
    Frames, WriteResultOnce,
    ::testing::Values(FrameCase{"cancelled", Outcome::cancelled(), "02 00 00 00 10 01"},
                      FrameCase{"username", Outcome::username("abc"), "05 00 00 00 0A 03 61 62 63"},
                      FrameCase{"empty_username", Outcome::username(""), "02 00 00 00 0A 00"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ResultSlot, OnlyTheFirstDeliveryWritesAndTellsTheOutcome) {
  Pipe pipe;
  auto state = state_over(pipe);
  LogCapture capture;
  {
    auto locked = state->lock();
    write_result_once(locked.result_pipe(), Outcome::username("abc"));
    // The second call finds the slot empty. It writes no frame and logs no line, so only the
    // username frame and one Info record remain.
    write_result_once(locked.result_pipe(), Outcome::cancelled());
  }
  EXPECT_EQ(read_to_end(pipe.read_end.get()), frame_bytes(Outcome::username("abc")));
  EXPECT_EQ(capture.records(),
            (std::vector<CapturedRecord>{{Level::Info, "vt_cef", "signed in as abc"}}));
}

TEST(ResultSlot, OutcomeLineIsTheStoryWhenGiven) {
  Pipe pipe;
  auto state = state_over(pipe);
  LogCapture capture;
  // A non-empty story replaces the line outcome_story would give, which here would be the failure
  // text.
  write_result_once(state->lock().result_pipe(), Outcome::error("token validation failed"),
                    "token rejected by the daemon");
  EXPECT_EQ(capture.records(),
            (std::vector<CapturedRecord>{{Level::Info, "vt_cef", "token rejected by the daemon"}}));
}

TEST(ResultSlot, ReaderGoneLogsOneErrorAndStillClosesTheHandle) {
  // A write to a pipe without reader must come back as EPIPE, not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  Pipe pipe;
  const vt::os::NativeHandle write_end = pipe.write_end.get();
  auto state = state_over(pipe);
  // With the read end closed before the write, the write fails instead of filling the pipe.
  static_cast<void>(pipe.read_end.close());
  LogCapture capture;
  {
    auto locked = state->lock();
    write_result_once(locked.result_pipe(), Outcome::cancelled());
    // This call finds the slot already empty, which is why exactly two records are expected: the
    // outcome line and the one Error from the failed write.
    write_result_once(locked.result_pipe(), Outcome::cancelled());
  }
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_EQ(records[0].message, "cancelled");
  EXPECT_EQ(records[1].level, Level::Error);
  EXPECT_EQ(records[1].target, "vt_cef::handler");
  EXPECT_TRUE(records[1].message.starts_with("failed to write result to pipe: pipe I/O error: "))
      << records[1].message;
  // The number was saved before the handle moved into the record, so this checks that the failed
  // write still closed the descriptor.
  EXPECT_FALSE(is_open(write_end));
}

TEST(ClientState, LastReferenceWithTheSlotFullClosesWithoutAFrame) {
  Pipe pipe;
  auto state = state_over(pipe);
  auto second_owner = state;
  const std::weak_ptr<ClientState> self_ref = state->lock().self_ref();
  // A second owner is still alive, so dropping the first keeps the record and self_ref still locks
  // to it.
  state.reset();
  EXPECT_NE(self_ref.lock(), nullptr);
  second_owner.reset();
  EXPECT_EQ(self_ref.lock(), nullptr);
  // The slot still held the handle when the last owner went. Destroying it closed the pipe without
  // writing, so the read ends at once with no bytes.
  EXPECT_TRUE(read_to_end(pipe.read_end.get()).empty());
}

TEST(ClientState, SelfRefYieldsTheRecordWhileAnOwnerExists) {
  Pipe pipe;
  auto state = state_over(pipe);
  EXPECT_EQ(state->lock().self_ref().lock(), state);
}

TEST(LockRankDeathTest, SlotLockWithoutTheStateLockStopsTheProcess) {
  // The slot lock is taken first and the state lock second, against the rank order. The ranked
  // mutex turns this into an exit with the fatal code.
  EXPECT_EXIT(
      {
        RankedMutex<LockRank::result_slot> slot;
        RankedMutex<LockRank::client_state> state;
        const std::lock_guard inner(slot);
        const std::lock_guard outer(state);
      },
      ::testing::ExitedWithCode(vt::platform::FATAL_EXIT_CODE), "");
}

// The first guard is still alive when a second lock() is asked for on the same thread. This ends
// the process with the fatal code instead of waiting on itself.
TEST(LockRankDeathTest, TakingTheStateLockTwiceStopsTheProcess) {
  EXPECT_EXIT(
      {
        Pipe pipe;
        auto state = state_over(pipe);
        auto first = state->lock();
        auto second = state->lock();
      },
      ::testing::ExitedWithCode(vt::platform::FATAL_EXIT_CODE), "");
}

}  // namespace
}  // namespace vt::cef_host
