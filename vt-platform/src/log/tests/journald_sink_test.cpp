/*
 * Tests JournaldSink against a JournalListener bound on a socket inside a temp tree. The cases
 * cover the fields of the single datagram a record becomes, call-site fields, the binary field
 * form for multi-line messages, and the memory-file path for a record too large for a datagram.
 * They also cover a journal that stops reading and a socket nobody listens on. In the stalled test
 * a RecordingSink stands in as the sink for JournaldSink's own notices.
 */
#include "log/posix/journald_sink.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/testing/journal_listener.h"
#include "os/tests/temp_tree.h"

namespace vt::log {
namespace {

using testing::Fields;
using testing::JournalListener;

class JournaldSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener_.bound());
    // The third argument is the notice sink; these cases pass nullptr and do not look at notices.
    auto sink = JournaldSink::create("vantorine Credential Provider (CEF)", socket_path_, nullptr);
    ASSERT_TRUE(sink.has_value());
    sink_ = std::move(*sink);
  }

  vt::os::testing::TempTree tree_;
  // Members initialise in declaration order: the tree first, then the path inside it, then the
  // listener bound at that path. SetUp creates the sink after all three.
  std::filesystem::path socket_path_ = tree_.path() / "journal" / "socket";
  JournalListener listener_{socket_path_};
  std::unique_ptr<JournaldSink> sink_;
};

TEST_F(JournaldSinkTest, OneDatagramWithTheFieldsOfARecordWithoutCallSite) {
  sink_->log(Record{Level::Debug, "vt_cef::window", "window shown"});
  const auto fields = listener_.receive();
  ASSERT_TRUE(fields.has_value());
  // Exactly these five fields: a record without a call site adds no CODE_* fields.
  EXPECT_EQ(*fields, (Fields{{"MESSAGE", "window shown"},
                             {"PRIORITY", "7"},
                             {"SYSLOG_IDENTIFIER", "vantorine Credential Provider (CEF)"},
                             {"VT_EVENT_ID", "0x40000004"},
                             {"VT_LOG_TARGET", "vt_cef::window"}}));
}

TEST_F(JournaldSinkTest, RecordsFromACallSiteSayWhere) {
  sink_->log(Record{Level::Info, "vt_cef", "started", {"src/app.cpp", 42, "start_sign_in"}});
  const auto fields = listener_.receive();
  ASSERT_TRUE(fields.has_value());
  // Eight fields: the five from the previous test plus CODE_FILE, CODE_LINE and CODE_FUNC.
  EXPECT_EQ(fields->size(), 8U);
  EXPECT_EQ(fields->at("CODE_FILE"), "src/app.cpp");
  EXPECT_EQ(fields->at("CODE_LINE"), "42");
  EXPECT_EQ(fields->at("CODE_FUNC"), "start_sign_in");
}

TEST_F(JournaldSinkTest, MultiLineMessageUsesTheBinaryForm) {
  const std::string message = "first line\nsecond line\n";
  sink_->log(Record{Level::Warn, "nghttp2", message});
  const auto raw = listener_.receive_raw();
  ASSERT_TRUE(raw.has_value());
  // The binary form is the name, a newline, a 64-bit little-endian length, the bytes and a
  // newline. The message is 23 bytes, so only the low length byte is non-zero. rfind(..., 0) == 0
  // checks that the payload starts with this field.
  std::string length(8, '\0');
  length[0] = static_cast<char>(message.size());
  EXPECT_EQ(raw->rfind("MESSAGE\n" + length + message + "\n", 0), 0U);
  const auto fields = testing::decode_native(*raw);
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(fields->at("MESSAGE"), message);
  EXPECT_EQ(fields->at("PRIORITY"), "4");
}

TEST_F(JournaldSinkTest, RecordTooLargeForADatagramGoesThroughAMemoryFile) {
  // A 3 MiB message must arrive whole through the memory-file path, with the other fields (here
  // the Info identifier) intact.
  const std::string message(3 * 1024 * 1024, 'x');
  sink_->log(Record{Level::Info, "vt_cef", message});
  const auto fields = listener_.receive();
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(fields->at("MESSAGE").size(), message.size());
  EXPECT_EQ(fields->at("VT_EVENT_ID"), "0x40000003");
}

// Collects what a sink is given, from any thread.
class RecordingSink final : public Sink {
 public:
  bool enabled(Level) const noexcept override { return true; }
  // Target and message are copied into strings so they stay readable after log returns; the mutex
  // lets several threads log at once.
  void log(const Record& record) noexcept override {
    const std::lock_guard lock(mutex_);
    records_.push_back({record.level, std::string(record.target), std::string(record.message)});
  }
  void flush() noexcept override {}
  struct Seen {
    Level level;
    std::string target;
    std::string message;
  };
  std::vector<Seen> records() const {
    const std::lock_guard lock(mutex_);
    return records_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Seen> records_;
};

// A journal that stops reading: its queue fills after a few records (a small receive buffer,
// and the system's cap on the datagrams a socket queues, net.unix.max_dgram_qlen). Logging must go
// on returning, losing records and counting them; one notice on the terminal, and once the journal
// reads again, one record that says how many were lost before the records that follow.
TEST(JournaldSinkStalled, DropsWithoutBlockingCountsAndTellsOnce) {
  vt::os::testing::TempTree tree;
  const auto socket_path = tree.path() / "journal" / "socket";
  // The 4096-byte receive buffer and a listener that does not read until drain() make the queue
  // fill quickly.
  JournalListener stalled(socket_path, 4096);
  ASSERT_TRUE(stalled.bound());
  auto notices = std::make_unique<RecordingSink>();
  // Kept before ownership moves into the sink, and read only while the sink is alive.
  const RecordingSink* seen = notices.get();
  auto created = JournaldSink::create("app", socket_path, std::move(notices));
  ASSERT_TRUE(created.has_value());
  JournaldSink& sink = **created;
  // Well past any queue the system allows a datagram socket; each call returns.
  const std::string message(512, 'r');
  // Two threads log 1000 records each at the same time, so the drop counting is exercised under
  // contention.
  constexpr int RECORDS = 2000;
  std::vector<std::thread> loggers;
  for (int t = 0; t < 2; ++t) {
    loggers.emplace_back([&] {
      for (int i = 0; i < RECORDS / 2; ++i)
        sink.log(Record{Level::Info, "vt_cef", message});
    });
  }
  for (auto& logger : loggers)
    logger.join();
  // drain() reads every queued datagram and returns how many there were. Each record is either
  // queued or counted as dropped, so the two add up to 2000.
  const std::size_t queued = stalled.drain();
  EXPECT_GT(sink.dropped(), 0U);
  EXPECT_EQ(queued + sink.dropped(), static_cast<std::size_t>(RECORDS));

  const auto notes = seen->records();
  // However many records were dropped, the notice sink gets exactly one Warn notice, which names
  // the socket.
  ASSERT_EQ(notes.size(), 1U);
  EXPECT_EQ(notes[0].level, Level::Warn);
  EXPECT_EQ(notes[0].target, "vt_platform::log");
  EXPECT_EQ(notes[0].message,
            "the system log is full; dropping records until it takes them again, socket=" +
                socket_path.string());

  // The journal reads again: the gap is told first, then records go through as ever.
  const std::uint64_t lost = sink.dropped();
  // The first record after the journal reads again is preceded by one Warn record (priority 4)
  // that reports the count taken just before.
  sink.log(Record{Level::Info, "vt_cef", "after the gap"});
  const auto gap = stalled.receive();
  ASSERT_TRUE(gap.has_value());
  EXPECT_EQ(gap->at("MESSAGE"),
            "dropped " + std::to_string(lost) + " log records while the system log was full");
  EXPECT_EQ(gap->at("PRIORITY"), "4");
  EXPECT_EQ(gap->at("VT_LOG_TARGET"), "vt_platform::log");
  const auto after = stalled.receive();
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->at("MESSAGE"), "after the gap");
  sink.log(Record{Level::Info, "vt_cef", "and the next"});
  const auto next = stalled.receive();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->at("MESSAGE"), "and the next");
  // After recovery no second notice comes and the drop count stays where it was.
  EXPECT_EQ(seen->records().size(), 1U);
  EXPECT_EQ(sink.dropped(), lost);
}

// Neither a path nobody listens on nor a 200-character path (longer than a Unix socket address
// holds) makes create fail. log returns and nothing is reported.
TEST(JournaldSinkNoListener, RecordsAreDroppedQuietly) {
  vt::os::testing::TempTree tree;
  auto sink = JournaldSink::create("app", tree.path() / "nobody-listens", nullptr);
  ASSERT_TRUE(sink.has_value());
  (*sink)->log(Record{Level::Error, "vt_cef", "lost"});
  auto too_long = JournaldSink::create("app", std::string(200, 'x'), nullptr);
  ASSERT_TRUE(too_long.has_value());
  (*too_long)->log(Record{Level::Error, "vt_cef", "lost"});
}

}  // namespace
}  // namespace vt::log
