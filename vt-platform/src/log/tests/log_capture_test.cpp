/*
 * Tests the logging facade through LogCapture. It checks how outside text in a formatted record is
 * escaped and cut at MAX_RECORD_MESSAGE bytes. It checks that arguments are formatted only after
 * both the maximum level and the target filter let a record through, using the Counted formatter
 * to count formatting. It also checks that captures take every level and thread, nest, and restore
 * what was there before. One test puts a FilteredLogger in place with exchange_logger_for_testing
 * and puts the previous logger back at its end.
 */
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
  // The counter the formatter increments each time it runs.
  int* formatted;
};

}  // namespace
}  // namespace vt::log

// The specialisation sits outside vt::log because it specialises an fmt template; it always writes
// "counted".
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

// What an outside text (a login hint, a daemon's message) looks like in a record: controls a
// terminal or a log viewer would act on are escaped, other text, UTF-8 included, stays as it is,
// and a record is cut at MAX_RECORD_MESSAGE bytes.
TEST(LogFacade, OutsideTextsAreEscapedAndCut) {
  const std::string ellipsis = "\u2026";
  const std::string long_hint(120 * 1024, 'h');
  // "hint " takes 5 bytes; the cut keeps room for the ellipsis and never splits an escape.
  const std::size_t text_room = MAX_RECORD_MESSAGE - 5 - ellipsis.size();
  const std::string escapes_across_the_limit =
      std::string(text_room - 2, 'e') + "\x1b\x1b";  // the first escape no longer fits
  struct Case {
    const char* what;
    std::string text;
    std::string record;
  };
  const Case cases[] = {
      {"an escape sequence, a line feed, DEL and the 8-bit CSI",
       "a\x1b[31mb\nc\x7f\xc2\x9b"
       "d \xc3\xa9",
       "hint a\\x1b[31mb\\x0ac\\x7f\\u009bd \xc3\xa9"},
      {"right-to-left override and pop", "\u202egpj.exe\u202c", "hint \\u202egpj.exe\\u202c"},
      {"every embedding and override", "\u202a\u202b\u202c\u202d\u202e",
       "hint \\u202a\\u202b\\u202c\\u202d\\u202e"},
      {"the isolates", "\u2066\u2067\u2068\u2069", "hint \\u2066\\u2067\\u2068\\u2069"},
      {"the marks", "\u200e\u200f\u061c", "hint \\u200e\\u200f\\u061c"},
      {"zero width, soft hyphen, byte-order mark", "a\u200bb\u00adc\ufeff",
       "hint a\\u200bb\\u00adc\\ufeff"},
      {"line and paragraph separators", "1\u20282\u20293", "hint 1\\u20282\\u20293"},
      {"a tag character beyond the BMP", "x\U000E0041", "hint x\\U000e0041"},
      {"letters of other scripts stay", "\u05d0\u0628 \u4e2d \U0001F600",
       "hint \u05d0\u0628 \u4e2d \U0001F600"},
      {"ill-formed UTF-8 passes", "\xff\xe2\x80", "hint \xff\xe2\x80"},
      {"a 120 KB login hint", long_hint, "hint " + long_hint.substr(0, text_room) + ellipsis},
      {"exactly at the limit", std::string(MAX_RECORD_MESSAGE - 5, 'x'),
       "hint " + std::string(MAX_RECORD_MESSAGE - 5, 'x')},
      {"an escape is never split", escapes_across_the_limit + "tail",
       "hint " + std::string(text_room - 2, 'e') + ellipsis},
  };
  for (const Case& c : cases) {
    // A fresh capture per case, so each case sees exactly its own single record.
    LogCapture capture;
    VT_INFO("vt_cef::app", "hint {}", c.text);
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1U) << c.what;
    EXPECT_EQ(records.front().message, c.record) << c.what;
    EXPECT_LE(records.front().message.size(), MAX_RECORD_MESSAGE) << c.what;
  }
}

TEST(LogFacade, NothingIsFormattedWhenTheRecordWouldNotBeWritten) {
  int formatted = 0;
  // At Off, the record is dropped before any argument is formatted.
  set_max_level(LevelFilter::Off);
  VT_ERROR("vt_cef", "{}", Counted{&formatted});
  EXPECT_EQ(formatted, 0);

  // Past the maximum level, the target filter still decides before formatting.
  auto sink = std::make_unique<RecordingSink>();
  RecordingSink* seen = sink.get();
  FilteredLogger logger(TargetFilter(LevelFilter::Trace, {{"nghttp2", LevelFilter::Warn}}),
                        std::move(sink));
  // The previous logger is kept and put back at the end; otherwise later logging would go to this
  // local logger after it is destroyed.
  Logger* previous = detail::exchange_logger_for_testing(&logger);
  set_max_level(LevelFilter::Trace);
  // Debug passes the Trace maximum but is dropped by the nghttp2 Warn directive, still without
  // formatting. Warn passes, so formatting runs once.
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

    // One Trace record plus one per thread makes 5. The Trace record comes first because it was
    // logged before any thread started.
    EXPECT_EQ(capture.records().size(), 5U);
    EXPECT_EQ(capture.records().front(),
              (CapturedRecord{Level::Trace, "vt_cef::handler", "trace 1"}));
    EXPECT_EQ(capture.find("from thread").size(), 4U);
    EXPECT_EQ(capture.count(Level::Error, "vt_cef", "from thread 2"), 1U);
    EXPECT_FALSE(capture.contains(Level::Warn, "vt_cef", "from thread 2"));

    {
      // While the inner capture lives, only it receives; once it is destroyed, the outer capture
      // receives again and never saw "inner".
      LogCapture inner;
      VT_INFO("x", "inner");
      EXPECT_EQ(inner.records().size(), 1U);
    }
    VT_INFO("x", "outer again");
    EXPECT_EQ(capture.find("outer again").size(), 1U);
    EXPECT_TRUE(capture.find("inner").empty());
  }
  // After the capture ends, the maximum level is Off again, so an Error record for vt_cef is not
  // enabled.
  EXPECT_EQ(max_level(), LevelFilter::Off);
  EXPECT_FALSE(enabled(Level::Error, "vt_cef"));
}

}  // namespace
}  // namespace vt::log
