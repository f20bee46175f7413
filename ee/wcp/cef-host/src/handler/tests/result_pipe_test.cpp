/*
 * Exercises write_result, which puts an Outcome's frame on a pipe handle, and detail::write_all,
 * the loop beneath it, which receives the write step and the wait-for-room step as functions. The
 * real-pipe tests read until every write end is closed and compare the bytes with hex tables or
 * encode_frame, so each test must close or reset write_end before read_to_end can return.
 * ScriptedWrites replaces the system with queued answers, which lets the tests check how short,
 * interrupted, full-pipe and failing writes are handled. The POSIX-only tests shrink or fill a
 * real pipe and signal the blocked writer.
 */
#include "handler/result_pipe.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "os/tests/test_pipe.h"
#include "result_frame/frame_codec.h"

namespace vt::cef_host {
namespace {

using vt::platform::Outcome;

// Reads two hex digits at every third position, so "1F 20" becomes the bytes 0x1F and 0x20. The i
// + 1 bound skips a lone trailing character. The tail is appended as raw characters, so text
// payloads need no spelling out in hex.
std::vector<std::byte> hex(std::string_view text, std::string_view tail = {}) {
  std::vector<std::byte> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 3) {
    out.push_back(static_cast<std::byte>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  for (const char c : tail)
    out.push_back(static_cast<std::byte>(c));
  return out;
}

struct Pipe {
  Pipe() {
    auto pipe = vt::os::testing::make_test_pipe();
    // Only the read end's validity is checked.
    EXPECT_TRUE(pipe.read_end.is_valid());
    read_end = std::move(pipe.read_end);
    write_end = std::move(pipe.write_end);
  }
  // Everything until the writer's end is closed, `chunk` bytes per read.
  std::vector<std::byte> read_to_end(std::size_t chunk = 65536,
                                     std::chrono::microseconds pause = {}) const {
    std::vector<std::byte> all;
    std::vector<std::byte> buffer(chunk);
    for (;;) {
      // An interrupted read is retried. An error or a zero-byte read ends the loop, so the result
      // holds everything written until the last write end closed.
      const auto n = vt::os::read_some(read_end.get(), buffer);
      if (!n && n.error() == std::errc::interrupted)
        continue;
      if (!n || *n == 0)
        break;
      all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
      // A pause between reads keeps the pipe full longer, so the writer blocks and gets
      // interrupted more often.
      if (pause.count() > 0)
        std::this_thread::sleep_for(pause);
    }
    return all;
  }
  vt::os::OwnedHandle read_end;
  vt::os::OwnedHandle write_end;
};

TEST(WriteResult, PutsExactlyTheFrameOnThePipe) {
  const std::string text200(200, 'e');
  // Each case compares the complete frame. An empty username still yields a frame, and the
  // 200-byte error text appears after a longer header than the short payloads do.
  const std::vector<std::pair<Outcome, std::vector<std::byte>>> cases = {
      {Outcome::cancelled(), hex("02 00 00 00 10 01")},
      {Outcome::username("abc"), hex("05 00 00 00 0A 03", "abc")},
      {Outcome::username(""), hex("02 00 00 00 0A 00")},
      {Outcome::error(text200), hex("CB 00 00 00 1A C8 01", text200)},
  };
  for (const auto& [outcome, frame] : cases) {
    Pipe pipe;
    const auto written = write_result(pipe.write_end.get(), outcome);
    ASSERT_TRUE(written.has_value()) << written.error().display_text();
    // The handle stays open: closing it is the caller's business.
    EXPECT_FALSE(pipe.write_end.close());
    EXPECT_EQ(pipe.read_to_end(), frame) << vt::platform::to_string(outcome);
  }
}

// No SIGPIPE handling in this test on purpose: the write must not raise the signal at all.
TEST(WriteResult, ReaderGoneIsAnIoErrorWithTheSystemsText) {
  Pipe pipe;
  // Closing the read end first makes the write meet a broken pipe. If the default SIGPIPE action
  // fired, the whole test process would die instead of failing.
  ASSERT_FALSE(pipe.read_end.close());
  const auto written = write_result(pipe.write_end.get(), Outcome::cancelled());
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().display_text(),
            "pipe I/O error: " + std::make_error_code(std::errc::broken_pipe).message());
}

TEST(WriteResult, ClosedHandleIsAnIoError) {
  Pipe pipe;
  // take releases ownership, so the handle is closed exactly once here and the write then targets
  // a closed handle.
  const auto fd = pipe.write_end.take();
  ASSERT_FALSE(vt::os::close_handle(fd));
  const auto written = write_result(fd, Outcome::cancelled());
  ASSERT_FALSE(written.has_value());
#ifdef _WIN32
  const std::error_code expected(ERROR_INVALID_HANDLE, std::system_category());
#else
  const std::error_code expected = std::make_error_code(std::errc::bad_file_descriptor);
#endif
  EXPECT_EQ(written.error().display_text(), "pipe I/O error: " + expected.message());
}

#ifndef _WIN32
// Counted by the handler so the test can show that at least one signal landed while the write was
// running.
std::atomic<int> signals_seen{0};
extern "C" void count_signal(int) {
  signals_seen.fetch_add(1, std::memory_order_relaxed);
}

// A frame far larger than a shrunken pipe, a slow reader, and signals hitting the blocked
// writer: writes come back short or interrupted, and the frame must still arrive intact.
TEST(WriteResult, SurvivesShortAndInterruptedWrites) {
  struct sigaction action {};
  action.sa_handler = count_signal;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART, a write blocked when the signal arrives comes back interrupted or short
  // instead of being resumed by the kernel.
  action.sa_flags = 0;  // no SA_RESTART
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  Pipe pipe;
  // Linux-only request to shrink the pipe's capacity, so the 60 KiB frame needs many partial
  // writes.
  ASSERT_GE(fcntl(static_cast<int>(pipe.write_end.get()), F_SETPIPE_SZ, 4096), 0);
  // Fifteen times the pipe's size, yet within the frame limit.
  const Outcome outcome = Outcome::error(std::string(60 * 1024, 'z'));

  // Cleared once write_result has returned, which stops the interrupter loop.
  std::atomic<bool> writing{true};
  vt::expected<void, vt::platform::ResultPipeError> written;
  std::thread writer([&] {
    written = write_result(pipe.write_end.get(), outcome);
    writing = false;
    // Closing the write end inside the writer thread is what lets read_to_end on the main thread
    // end.
    EXPECT_FALSE(pipe.write_end.close());
  });
  std::thread interrupter([&, target = writer.native_handle()] {
    while (writing) {
      pthread_kill(target, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  // Small chunks with a pause keep the pipe full, so the writer keeps blocking while signals
  // arrive.
  const auto received = pipe.read_to_end(1500, std::chrono::microseconds(50));
  interrupter.join();
  writer.join();
  // Restores the previous SIGUSR1 disposition only after both threads have joined.
  sigaction(SIGUSR1, &previous, nullptr);

  ASSERT_TRUE(written.has_value()) << written.error().display_text();
  EXPECT_GT(signals_seen.load(), 0);
  EXPECT_EQ(received, vt::platform::encode_frame(outcome));
}
#endif

// What the system answers to each write, in order.
struct ScriptedWrites {
  // Consumed front first. Each successful answer copies that many bytes of the offered span into
  // accepted, which shows exactly how far write_all advanced. Once the queue is empty, every
  // further write fails with io_error.
  std::deque<vt::expected<std::size_t, std::error_code>> answers;
  std::vector<std::byte> accepted;
  int waits = 0;
  std::error_code wait_answer;

  // Counts the waits and answers wait_answer; the default-constructed error_code means the wait
  // succeeded.
  detail::WaitWritable waiter() {
    return [this] {
      ++waits;
      return wait_answer;
    };
  }

  detail::WriteSome writer() {
    return [this](std::span<const std::byte> bytes) -> vt::expected<std::size_t, std::error_code> {
      if (answers.empty())
        return vt::unexpected(std::make_error_code(std::errc::io_error));
      auto answer = answers.front();
      answers.pop_front();
      if (answer)
        accepted.insert(accepted.end(), bytes.begin(), bytes.begin() + *answer);
      return answer;
    };
  }
};

TEST(WriteAll, ContinuesAfterShortWritesRepeatsInterruptedOnesAndWaitsOutAFullPipe) {
  const auto frame = vt::platform::encode_frame(Outcome::username("abc"));
  const auto full = vt::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
  ScriptedWrites script;
  // The accepted counts 1, 3 and 5 add up to the nine bytes of the username("abc") frame. The two
  // EAGAIN answers each cost one wait, while the EINTR answers are simply repeated without a wait.
  script.answers = {1,    vt::unexpected(std::make_error_code(std::errc::interrupted)), 3, full,
                    full, vt::unexpected(std::make_error_code(std::errc::interrupted)), 5};
  ASSERT_TRUE(detail::write_all(frame, script.writer(), script.waiter()).has_value());
  EXPECT_EQ(script.accepted, frame);
  EXPECT_TRUE(script.answers.empty());
  EXPECT_EQ(script.waits, 2);
}

TEST(WriteAll, Failures) {
  const auto frame = vt::platform::encode_frame(Outcome::cancelled());
  struct Case {
    std::deque<vt::expected<std::size_t, std::error_code>> answers;
    std::string text;
  };
  // Against the six-byte cancelled frame, a zero-byte write counts as failure, whether it comes
  // first or after 2 bytes, instead of being looped on. A real error passes its system text
  // through.
  const std::vector<Case> cases = {
      {{0}, "pipe I/O error: failed to write whole buffer"},
      {{2, 0}, "pipe I/O error: failed to write whole buffer"},
      {{2, vt::unexpected(std::make_error_code(std::errc::no_space_on_device))},
       "pipe I/O error: " + std::make_error_code(std::errc::no_space_on_device).message()},
  };
  for (const auto& c : cases) {
    ScriptedWrites script;
    script.answers = c.answers;
    const auto written = detail::write_all(frame, script.writer(), script.waiter());
    ASSERT_FALSE(written.has_value()) << c.text;
    EXPECT_EQ(written.error().display_text(), c.text);
    // An empty queue shows write_all got as far as the failing answer.
    EXPECT_TRUE(script.answers.empty()) << c.text << ": stopped before the failing write";
  }
}

TEST(WriteAll, AFailingWaitForRoomIsAnIoError) {
  ScriptedWrites script;
  script.answers = {
      vt::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again))};
  // The first write reports a full pipe, and the wait for room then fails, so the error text is
  // the wait's own.
  script.wait_answer = std::make_error_code(std::errc::bad_file_descriptor);
  const auto written = detail::write_all(vt::platform::encode_frame(Outcome::cancelled()),
                                         script.writer(), script.waiter());
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().display_text(), "pipe I/O error: " + script.wait_answer.message());
}

#ifndef _WIN32
TEST(WriteResult, FullNonBlockingPipeIsWaitedForNotLost) {
  Pipe pipe;
  const int fd = static_cast<int>(pipe.write_end.get());
  // Non-blocking, so the fill loop below ends at the first EAGAIN instead of blocking forever.
  ASSERT_EQ(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
  // Fill it to the brim: the frame's first write meets EAGAIN unless the reader is quicker.
  const std::vector<std::byte> filler(4096, std::byte{'f'});
  std::size_t filled = 0;
  for (;;) {
    // Counts how many filler bytes fit, since the reader will receive these before the frame.
    const auto n = vt::os::write_some(pipe.write_end.get(), filler);
    if (!n)
      break;
    filled += *n;
  }
  std::vector<std::byte> received;
  std::thread reader([&] { received = pipe.read_to_end(); });
  const auto outcome = Outcome::username("alice");
  const auto written = write_result(pipe.write_end.get(), outcome);
  // Resetting the handle closes the last write end, so the reader sees end-of-file and join
  // returns.
  pipe.write_end = {};
  reader.join();

  ASSERT_TRUE(written.has_value()) << written.error().display_text();
  const auto frame = vt::platform::encode_frame(outcome);
  // The frame must follow the filler whole. A frame dropped on EAGAIN would leave only the filler.
  ASSERT_EQ(received.size(), filled + frame.size());
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), received.begin() + filled));
}
#endif

}  // namespace
}  // namespace vt::cef_host
