#include "log/posix/journald_sink.h"

#include <gtest/gtest.h>

#include "journal_listener.h"
#include "os/tests/temp_tree.h"

namespace vt::log {
namespace {

using testing::Fields;
using testing::JournalListener;

class JournaldSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener_.bound());
    auto sink = JournaldSink::create("vantorine Credential Provider (CEF)", socket_path_);
    ASSERT_TRUE(sink.has_value());
    sink_ = std::move(*sink);
  }

  vt::os::testing::TempTree tree_;
  std::filesystem::path socket_path_ = tree_.path() / "journal" / "socket";
  JournalListener listener_{socket_path_};
  std::unique_ptr<JournaldSink> sink_;
};

TEST_F(JournaldSinkTest, OneDatagramWithTheFieldsOfARecordWithoutCallSite) {
  sink_->log(Record{Level::Debug, "vt_cef::window", "window shown"});
  const auto fields = listener_.receive();
  ASSERT_TRUE(fields.has_value());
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
  std::string length(8, '\0');
  length[0] = static_cast<char>(message.size());
  EXPECT_EQ(raw->rfind("MESSAGE\n" + length + message + "\n", 0), 0U);
  const auto fields = testing::decode_native(*raw);
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(fields->at("MESSAGE"), message);
  EXPECT_EQ(fields->at("PRIORITY"), "4");
}

TEST_F(JournaldSinkTest, RecordTooLargeForADatagramGoesThroughAMemoryFile) {
  const std::string message(3 * 1024 * 1024, 'x');
  sink_->log(Record{Level::Info, "vt_cef", message});
  const auto fields = listener_.receive();
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(fields->at("MESSAGE").size(), message.size());
  EXPECT_EQ(fields->at("VT_EVENT_ID"), "0x40000003");
}

TEST(JournaldSinkNoListener, RecordsAreDroppedQuietly) {
  vt::os::testing::TempTree tree;
  auto sink = JournaldSink::create("app", tree.path() / "nobody-listens");
  ASSERT_TRUE(sink.has_value());
  (*sink)->log(Record{Level::Error, "vt_cef", "lost"});
  auto too_long = JournaldSink::create("app", std::string(200, 'x'));
  ASSERT_TRUE(too_long.has_value());
  (*too_long)->log(Record{Level::Error, "vt_cef", "lost"});
}

}  // namespace
}  // namespace vt::log
