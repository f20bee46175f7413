#include "log/testing/log_capture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "log/filtered_logger.h"
#include "log/log.h"
#include "log/logger.h"

namespace vt::log {
namespace {

using testing::CapturedRecord;
using testing::LogCapture;

// Counts how often it was formatted.
struct Counted {
  int* formatted;
};

}  // namespace
}  // namespace vt::log

template <>
struct fmt::formatter<vt::log::Counted> : fmt::formatter<std::string_view> {
  auto format(const vt::log::Counted& counted, fmt::format_context& context) const {
    ++*counted.formatted;
    return fmt::formatter<std::string_view>::format("counted", context);
  }
};

namespace vt::log {
namespace {

class RecordingSink final : public Sink {
 public:
  bool enabled(Level) const noexcept override { return true; }
  void log(const Record& record) noexcept override { messages.emplace_back(record.message); }
  void flush() noexcept override {}
  std::vector<std::string> messages;
};

TEST(LogFacade, ControlCharactersOfOutsideTextsAreEscaped) {
  LogCapture capture;
  // An escape sequence, a line feed, DEL and the 8-bit CSI (U+009B) from, say, a login hint;
  // other text, UTF-8 included, stays as it is.
  VT_INFO("vt_cef::app", "hint {}",
          "a\x1b[31mb\nc\x7f\xc2\x9b"
          "d \xc3\xa9");
  EXPECT_TRUE(capture.contains(vt::log::Level::Info, "vt_cef::app",
                               "hint a\\x1b[31mb\\x0ac\\x7f\\u009bd \xc3\xa9"));
}

TEST(LogFacade, NothingIsFormattedWhenTheRecordWouldNotBeWritten) {
  int formatted = 0;
  set_max_level(LevelFilter::Off);
  VT_ERROR("vt_cef", "{}", Counted{&formatted});
  EXPECT_EQ(formatted, 0);

  // Past the maximum level, the target filter still decides before formatting.
  auto sink = std::make_unique<RecordingSink>();
  RecordingSink* seen = sink.get();
  FilteredLogger logger(TargetFilter(LevelFilter::Trace, {{"nghttp2", LevelFilter::Warn}}),
                        std::move(sink));
  Logger* previous = detail::exchange_logger_for_testing(&logger);
  set_max_level(LevelFilter::Trace);
  VT_DEBUG("nghttp2", "{}", Counted{&formatted});
  EXPECT_EQ(formatted, 0);
  VT_WARN("nghttp2", "{}", Counted{&formatted});
  EXPECT_EQ(formatted, 1);
  EXPECT_EQ(seen->messages, std::vector<std::string>{"counted"});

  // The maximum level is checked first.
  set_max_level(LevelFilter::Info);
  VT_DEBUG("vt_cef", "{}", Counted{&formatted});
  EXPECT_EQ(formatted, 1);
  set_max_level(LevelFilter::Off);
  static_cast<void>(detail::exchange_logger_for_testing(previous));
}

TEST(LogCaptureTest, CapturesEveryLevelAndThreadThenRestores) {
  {
    LogCapture capture;
    VT_TRACE("vt_cef::handler", "trace {}", 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([i] { VT_ERROR("vt_cef", "from thread {}", i); });
    }
    for (auto& thread : threads)
      thread.join();

    EXPECT_EQ(capture.records().size(), 5U);
    EXPECT_EQ(capture.records().front(),
              (CapturedRecord{Level::Trace, "vt_cef::handler", "trace 1"}));
    EXPECT_EQ(capture.find("from thread").size(), 4U);
    EXPECT_EQ(capture.count(Level::Error, "vt_cef", "from thread 2"), 1U);
    EXPECT_FALSE(capture.contains(Level::Warn, "vt_cef", "from thread 2"));

    {
      LogCapture inner;
      VT_INFO("x", "inner");
      EXPECT_EQ(inner.records().size(), 1U);
    }
    VT_INFO("x", "outer again");
    EXPECT_EQ(capture.find("outer again").size(), 1U);
    EXPECT_TRUE(capture.find("inner").empty());
  }
  EXPECT_EQ(max_level(), LevelFilter::Off);
  EXPECT_FALSE(enabled(Level::Error, "vt_cef"));
}

}  // namespace
}  // namespace vt::log
