/*
 * Tests how TargetFilter picks a level for a record's target, and the caps with_library_caps
 * appends. Each parameterized case pairs a default level and a directive list with a record's
 * level and target. The longest matching prefix decides whatever the list order, and the default
 * applies when no prefix matches. Matching compares plain text, not "::"-separated segments, and
 * the empty prefix matches every target. Other cases fix the exact caps list and how max_level
 * follows from the default and the directives.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log/install.h"
#include "log/target_filter.h"

namespace vt::log {
namespace {

using Directives = std::vector<std::pair<std::string, LevelFilter>>;

struct FilterCase {
  std::string name;
  LevelFilter default_level;
  Directives directives;
  Level level;
  std::string target;
  bool passes;
};

void PrintTo(const FilterCase& c, std::ostream* os) {
  *os << c.name;
}

// The directives of a default LoggerConfig once the library caps are appended, that is, the seven
// Warn caps pinned by SevenWarnCapsAppendedInOrder.
Directives program_directives() {
  return with_library_caps(LoggerConfig{}).target_levels;
}

class TargetFilterCase : public ::testing::TestWithParam<FilterCase> {};

TEST_P(TargetFilterCase, LongestPrefixDecides) {
  const auto& c = GetParam();
  const TargetFilter filter(c.default_level, c.directives);
  EXPECT_EQ(filter.passes(c.level, c.target), c.passes);
}

// In the program cases, "vt_platform::grpc" matches no cap, because the grpc caps
// ("vt_platform::grpc::client", "vt_platform::grpc::middleware") are longer than that target, so
// the Trace default lets Info through. "vt_platform::grpc::client::call" does match the client
// cap, so Debug is dropped. Similarly, "abc" matches "abcd::x" because matching is plain text.
INSTANTIATE_TEST_SUITE_P(
    Log, TargetFilterCase,
    ::testing::Values(
        FilterCase{"program_debug_passes", LevelFilter::Trace, program_directives(), Level::Debug,
                   "vt_cef::window", true},
        FilterCase{"program_trace_passes", LevelFilter::Trace, program_directives(), Level::Trace,
                   "vt_cef", true},
        FilterCase{"own_grpc_target_is_not_capped", LevelFilter::Trace, program_directives(),
                   Level::Info, "vt_platform::grpc", true},
        FilterCase{"http2_library_warn_passes", LevelFilter::Trace, program_directives(),
                   Level::Warn, "nghttp2", true},
        FilterCase{"http2_library_info_dropped", LevelFilter::Trace, program_directives(),
                   Level::Info, "nghttp2", false},
        FilterCase{"library_submodule_capped", LevelFilter::Trace, program_directives(),
                   Level::Debug, "vt_platform::grpc::client::call", false},
        FilterCase{"library_error_passes", LevelFilter::Trace, program_directives(), Level::Error,
                   "vt_platform::trace::span", true},
        FilterCase{"plain_text_prefix",
                   LevelFilter::Trace,
                   {{"abc", LevelFilter::Error}},
                   Level::Warn,
                   "abcd::x",
                   false},
        FilterCase{"longer_prefix_wins_whatever_the_order",
                   LevelFilter::Off,
                   {{"a::b", LevelFilter::Trace}, {"a", LevelFilter::Off}},
                   Level::Trace,
                   "a::b::c",
                   true},
        FilterCase{"shorter_prefix_applies_elsewhere",
                   LevelFilter::Trace,
                   {{"a::b", LevelFilter::Trace}, {"a", LevelFilter::Error}},
                   Level::Warn,
                   "a::c",
                   false},
        FilterCase{"no_match_uses_default",
                   LevelFilter::Info,
                   {{"a", LevelFilter::Trace}},
                   Level::Debug,
                   "b",
                   false},
        FilterCase{"off_default_drops_errors", LevelFilter::Off, {}, Level::Error, "x", false},
        FilterCase{"empty_prefix_matches_everything",
                   LevelFilter::Off,
                   {{"", LevelFilter::Warn}},
                   Level::Warn,
                   "x",
                   true}),
    [](const auto& test_case) { return test_case.param.name; });

// The caller's own directive stays first and the caps follow it in this exact order.
TEST(LibraryCaps, SevenWarnCapsAppendedInOrder) {
  LoggerConfig config;
  config.target_levels.emplace_back("mine", LevelFilter::Debug);
  const LoggerConfig capped = with_library_caps(config);
  EXPECT_THAT(
      capped.target_levels,
      ::testing::ElementsAre(
          std::pair<std::string, LevelFilter>{"mine", LevelFilter::Debug},
          std::pair<std::string, LevelFilter>{"nghttp2", LevelFilter::Warn},
          std::pair<std::string, LevelFilter>{"vt_platform::http2::util", LevelFilter::Warn},
          std::pair<std::string, LevelFilter>{"asio", LevelFilter::Warn},
          std::pair<std::string, LevelFilter>{"vt_platform::http2", LevelFilter::Warn},
          std::pair<std::string, LevelFilter>{"vt_platform::grpc::client", LevelFilter::Warn},
          std::pair<std::string, LevelFilter>{"vt_platform::grpc::middleware", LevelFilter::Warn},
          std::pair<std::string, LevelFilter>{"vt_platform::trace::span", LevelFilter::Warn}));
}

// max_level is the most verbose of the default and every directive. A Trace default with only Warn
// caps gives Trace, a Warn default with a Debug directive gives Debug, and Off with no directives
// gives Off.
TEST(LibraryCaps, MaxLevelIsTheMostVerboseDirective) {
  EXPECT_EQ(TargetFilter(LevelFilter::Trace, program_directives()).max_level(), LevelFilter::Trace);
  EXPECT_EQ(TargetFilter(LevelFilter::Warn, {{"a", LevelFilter::Debug}}).max_level(),
            LevelFilter::Debug);
  EXPECT_EQ(TargetFilter(LevelFilter::Off, {}).max_level(), LevelFilter::Off);
}

}  // namespace
}  // namespace vt::log
