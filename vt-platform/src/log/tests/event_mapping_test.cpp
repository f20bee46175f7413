/*
 * Checks, level by level, the event-log type and identifier and, off Windows, the journald
 * priority together with the fields JournaldSink::encode writes. It also checks how
 * fit_event_string cuts long UTF-16 text. Each parameterized row drives both the event-log and the
 * journald checks, so its values must agree for both.
 */
#include "log/event_mapping.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "log/posix/journald_sink.h"
#endif

namespace vt::log {
namespace {

struct MappingCase {
  Level level;
  std::uint16_t type;
  std::uint32_t id;
  int priority;
  // The lowercase hex text the journald payload is expected to carry; for example, 0xC0000001
  // appears as "0xc0000001".
  std::string_view id_text;
};

// A failing case is named by its level alone.
void PrintTo(const MappingCase& c, std::ostream* os) {
  *os << level_name(c.level);
}

class EventMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(EventMapping, LevelToTypeIdentifierAndPriority) {
  const auto& c = GetParam();
  EXPECT_EQ(event_type(c.level), c.type);
  EXPECT_EQ(event_id(c.level), c.id);
#ifndef _WIN32
  EXPECT_EQ(journald_priority(c.level), c.priority);
  const std::string payload = JournaldSink::encode(Record{c.level, "t", "m"}, "app");
  // The search includes the trailing "\n", so the value must end its line exactly; a longer value
  // with the same prefix would not match.
  EXPECT_NE(payload.find("VT_EVENT_ID=" + std::string(c.id_text) + "\n"), std::string::npos);
  EXPECT_NE(payload.find("PRIORITY=" + std::to_string(c.priority) + "\n"), std::string::npos);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Log, EventMapping,
    ::testing::Values(MappingCase{Level::Error, 1, 0xC0000001, 3, "0xc0000001"},
                      MappingCase{Level::Warn, 2, 0x80000002, 4, "0x80000002"},
                      MappingCase{Level::Info, 4, 0x40000003, 6, "0x40000003"},
                      MappingCase{Level::Debug, 4, 0x40000004, 7, "0x40000004"},
                      MappingCase{Level::Trace, 4, 0x40000005, 7, "0x40000005"}),
    [](const auto& test_case) { return std::string(level_name(test_case.param.level)); });

TEST(FitEventString, LongTextsAreCutToTheLimitWithoutSplittingAPair) {
  const std::u16string fits(MAX_EVENT_STRING, u'a');
  EXPECT_EQ(fit_event_string(fits), fits);

  // One unit over the limit: the result keeps MAX_EVENT_STRING - 1 'a's plus the ellipsis, so its
  // size equals the limit.
  const std::u16string cut = fit_event_string(fits + u'b');
  EXPECT_EQ(cut.size(), MAX_EVENT_STRING);
  EXPECT_EQ(cut, std::u16string(MAX_EVENT_STRING - 1, u'a') + u'\u2026');

  // A pair (U+1F600) that the cut would split goes whole.
  std::u16string paired(MAX_EVENT_STRING - 2, u'a');
  paired += u"\U0001F600tail";
  const std::u16string kept = fit_event_string(paired);
  // The pair sits at positions MAX_EVENT_STRING - 2 and - 1, and the cut keeps room for the
  // ellipsis at - 1, which would leave a lone high surrogate. The whole pair is dropped instead,
  // so the result is one unit shorter than the limit.
  EXPECT_EQ(kept, std::u16string(MAX_EVENT_STRING - 2, u'a') + u'\u2026');
}

}  // namespace
}  // namespace vt::log
