/*
 * Tests read_frame over a real test pipe and FrameReader directly. A table of byte sequences is
 * written and the pipe closed, each expecting an outcome or an error text. Further tests check
 * that bytes after the frame stay unread, that a failed read carries the system's text, that
 * byte-by-byte arrival still assembles the frame, and that signal-interrupted reads are repeated
 * where POSIX signals exist. They also check that any chunk size gives the same result and stops
 * at the frame's end.
 */
#include "result_frame/frame_reader.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include <array>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "os/tests/test_pipe.h"
#include "result_frame/tests/frame_bytes.h"

namespace vt::platform {
namespace {

using testing::bytes;
using testing::concat;

struct Pipe {
  Pipe() {
    auto pipe = vt::os::testing::make_test_pipe();
    EXPECT_TRUE(pipe.read_end.is_valid());
    read_end = std::move(pipe.read_end);
    write_end = std::move(pipe.write_end);
  }
  // write_some may accept only part of the data, so this loops; asserting progress keeps a
  // zero-byte write from looping forever.
  void write_all(std::span<const std::byte> data) const {
    while (!data.empty()) {
      const auto n = vt::os::write_some(write_end.get(), data);
      ASSERT_TRUE(n.has_value() && *n > 0);
      data = data.subspan(*n);
    }
  }
  vt::os::OwnedHandle read_end;
  vt::os::OwnedHandle write_end;
};

struct ReadCase {
  std::string name;
  std::vector<std::byte> written;  // then the writer closes its end
  std::optional<Outcome> outcome;
  std::string error;
};
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<ReadCase> read_cases() {
  // 4 bytes short of MAX_FRAME_LENGTH, so its frame is exactly at the limit: the prefix 00 00 01
  // 00 is 65536, and FC FF 03 is the varint 65532 (124 + 127·128 + 3·16384).
  const std::string largest_text(MAX_FRAME_LENGTH - 4, 'x');  // 1 key + 3 varint bytes + text
  return {
      {"cancelled", bytes("02 00 00 00 10 01"), Outcome::cancelled(), ""},
      {"username", bytes("05 00 00 00 0A 03", "abc"), Outcome::username("abc"), ""},
      {"username_empty", bytes("02 00 00 00 0A 00"), Outcome::username(""), ""},
      {"error", bytes("19 00 00 00 1A 17", "token validation failed"),
       Outcome::error("token validation failed"), ""},
      {"largest_accepted_frame", bytes("00 00 01 00 1A FC FF 03", largest_text),
       Outcome::error(largest_text), ""},
      {"nothing_written", {}, std::nullopt, "pipe closed before a frame was written"},
      {"partial_prefix", bytes("02 00"), std::nullopt,
       "pipe closed inside a frame after 2 of 4 bytes"},
      {"partial_message", bytes("05 00 00 00 0A 03 61"), std::nullopt,
       "pipe closed inside a frame after 7 of 9 bytes"},
      {"prefix_only", bytes("02 00 00 00"), std::nullopt,
       "pipe closed inside a frame after 4 of 6 bytes"},
      {"one_above_limit", bytes("01 00 01 00 1A"), std::nullopt,
       "frame of 65537 bytes exceeds limit"},
      {"largest_prefix", bytes("FF FF FF FF"), std::nullopt,
       "frame of 4294967295 bytes exceeds limit"},
      {"no_outcome", bytes("00 00 00 00"), std::nullopt, "AuthResult frame had no outcome set"},
      {"unknown_field_only", bytes("02 00 00 00 20 01"), std::nullopt,
       "AuthResult frame had no outcome set"},
      {"bad_utf8", bytes("03 00 00 00 0A 01 FF"), std::nullopt,
       "frame decoding error: invalid UTF-8 in field username at offset 1"},
      {"length_past_message", bytes("03 00 00 00 0A 05 61"), std::nullopt,
       "frame decoding error: length 5 of field 1 at offset 1 exceeds the 1 bytes left"},
  };
}

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

// In one_above_limit, 01 00 01 00 announces 65537 and fails from the prefix alone. In no_outcome,
// a zero length completes at once and decodes an empty message.
TEST_P(ReadTable, ReadsOneFrameFromAPipe) {
  const auto& param = GetParam();
  Pipe pipe;
  // The largest case does not fit the pipe's buffer: a writer thread feeds it while we read.
  std::thread writer([&] {
    pipe.write_all(param.written);
    EXPECT_FALSE(pipe.write_end.close());
  });
  const auto result = read_frame(pipe.read_end.get());
  writer.join();
  if (param.outcome) {
    ASSERT_TRUE(result.has_value()) << result.error().display_text();
    EXPECT_EQ(*result, *param.outcome);
  } else {
    ASSERT_FALSE(result.has_value()) << to_string(*result);
    EXPECT_EQ(result.error().display_text(), param.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, ReadTable, ::testing::ValuesIn(read_cases()),
                         [](const auto& test) { return test.param.name; });

TEST(ReadFrame, LeavesBytesAfterTheFrameInThePipe) {
  Pipe pipe;
  // Writes a frame and then two extra bytes.
  pipe.write_all(concat(bytes("02 00 00 00 10 01"), bytes("AA BB")));
  ASSERT_FALSE(pipe.write_end.close());
  ASSERT_EQ(read_frame(pipe.read_end.get()).value(), Outcome::cancelled());
  std::array<std::byte, 4> rest{};
  // Exactly 2 bytes remain, so read_frame asked the pipe for no more than the frame.
  EXPECT_EQ(vt::os::read_some(pipe.read_end.get(), rest).value_or(0), 2u);
}

TEST(ReadFrame, ReportsTheSystemsTextForAFailedRead) {
  Pipe pipe;
  // Reading the write end fails: EBADF, or access denied on Windows.
#ifdef _WIN32
  const std::error_code expected(ERROR_ACCESS_DENIED, std::system_category());
#else
  const std::error_code expected = std::make_error_code(std::errc::bad_file_descriptor);
#endif
  // Passing the write end as the read handle makes the read itself fail.
  const auto result = read_frame(pipe.write_end.get());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), ResultPipeError::Kind::io);
  EXPECT_EQ(result.error().display_text(), "pipe I/O error: " + expected.message());
}

TEST(ReadFrame, AssemblesAFrameArrivingByteByByte) {
  Pipe pipe;
  const auto frame = encode_frame(Outcome::error("token validation failed"));
  // The writer never closes its end: read_frame returns because wanted() reaches 0, not because of
  // end of file.
  std::thread writer([&] {
    for (const std::byte b : frame) {
      pipe.write_all(std::span(&b, 1));
      std::this_thread::yield();
    }
  });
  const auto result = read_frame(pipe.read_end.get());
  writer.join();
  ASSERT_TRUE(result.has_value()) << result.error().display_text();
  EXPECT_EQ(*result, Outcome::error("token validation failed"));
}

#ifndef _WIN32
std::atomic<int> signals_seen{0};
// Only counts deliveries; the handler must not touch the pipe or the reader.
extern "C" void count_signal(int) {
  signals_seen.fetch_add(1, std::memory_order_relaxed);
}

TEST(ReadFrame, RepeatsAReadInterruptedByASignal) {
  struct sigaction action {};
  action.sa_handler = count_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
  struct sigaction previous {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

  Pipe pipe;
  std::atomic<bool> done{false};
  vt::expected<Outcome, ResultPipeError> result = vt::unexpected(ResultPipeError::no_frame());
  // result starts as no_frame so the checks below fail if the thread never assigns it.
  std::thread reader([&] {
    result = read_frame(pipe.read_end.get());
    done = true;
  });
  const pthread_t target = reader.native_handle();
  // Signals hit the reader while it is blocked on an empty pipe.
  for (int i = 0; i < 20; ++i) {
    pthread_kill(target, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Still blocked after 20 interruptions: each EINTR was retried, not taken as an end or error.
  EXPECT_FALSE(done.load());
  pipe.write_all(bytes("02 00 00 00 10 01"));
  reader.join();
  // Restores the previous SIGUSR1 disposition so later tests are unaffected.
  sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_GT(signals_seen.load(), 0);
  ASSERT_TRUE(result.has_value()) << result.error().display_text();
  EXPECT_EQ(*result, Outcome::cancelled());
}
#endif

TEST(FrameReader, ChunkingDoesNotChangeTheResult) {
  // A 15-character name gives 4 + 2 + 15 = 21 frame bytes; the trailing FF FF must never be taken.
  const auto frame = concat(encode_frame(Outcome::username("someone@example")), bytes("FF FF"));
  // Every chunk size from 1 to the whole 23 bytes, so the prefix and message are split at every
  // possible point.
  for (std::size_t chunk = 1; chunk <= frame.size(); ++chunk) {
    FrameReader reader;
    std::size_t at = 0;
    while (reader.wanted() > 0 && at < frame.size()) {
      const auto piece = std::span(frame).subspan(at, std::min(chunk, frame.size() - at));
      at += reader.feed(piece).value();
    }
    EXPECT_EQ(at, frame.size() - 2) << "chunk " << chunk;  // nothing taken past the frame
    EXPECT_EQ(reader.finish().value(), Outcome::username("someone@example")) << "chunk " << chunk;
  }
}

TEST(FrameReader, StopsAtAnOversizedPrefix) {
  FrameReader reader;
  // 00 00 02 00 announces 131072; the two message bytes after it are not taken, since the first
  // feed fails on the prefix.
  const auto prefix = bytes("00 00 02 00 10 01");
  const auto fed = reader.feed(prefix);
  ASSERT_FALSE(fed.has_value());
  EXPECT_EQ(fed.error().display_text(), "frame of 131072 bytes exceeds limit");
  EXPECT_EQ(reader.wanted(), 0u);
  EXPECT_EQ(reader.finish().error(), fed.error());
  // The failure is latched: wanted(), finish() and a later feed all report the same error.
  EXPECT_EQ(reader.feed(prefix).error(), fed.error());
}

}  // namespace
}  // namespace vt::platform
