/*
 * Tests how the host reads its command line. read_launch_values takes --result-pipe, --cancel-pipe
 * and --login-hint from an argument list whose first entry is the program path. A missing or
 * malformed result pipe refuses with one fixed message and a single Error line. A parameterised
 * table pins down the number syntax. switch_value, framework_arguments and the two
 * framework-switch checks are then tested directly, and the last test reads this process's own
 * command line.
 */
#include "startup/launch_values.h"

#include <gtest/gtest.h>

#include <vector>

#include "log/testing/log_capture.h"

namespace vt::cef_host {
namespace {

using vt::log::Level;
using vt::log::testing::LogCapture;

// One text covers every refusal: absent, malformed or overflowing.
constexpr std::string_view MISSING = "missing --result-pipe argument";

struct LaunchCase {
  std::string name;
  std::vector<std::string> args;             // after the program path
  // nullopt marks a case that must be refused with the Error line; the control pipe and hint are
  // checked only when the result pipe was read.
  std::optional<std::uint64_t> result_pipe;  // nullopt: refused with the Error line
  std::optional<std::uint64_t> control_pipe = std::nullopt;
  std::optional<std::string> login_hint = std::nullopt;
};

// Lets gtest print a case by its name.
void PrintTo(const LaunchCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadLaunchValues : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(ReadLaunchValues, FromArguments) {
  const auto& c = GetParam();
  // Index 0 is always the program path; the table's arguments follow it.
  std::vector<std::string> args{"C:\\Program Files\\vt\\vt_cef.exe"};
  args.insert(args.end(), c.args.begin(), c.args.end());

  LogCapture capture;
  const auto values = read_launch_values(args);
  if (!c.result_pipe) {
    ASSERT_FALSE(values.has_value());
    EXPECT_EQ(values.error().message(), MISSING);
    EXPECT_EQ(capture.records(), (std::vector<vt::log::testing::CapturedRecord>{
                                     {Level::Error, "vt_cef", std::string(MISSING)}}));
    return;
  }
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->result_pipe, *c.result_pipe);
  EXPECT_EQ(values->control_pipe, c.control_pipe);
  EXPECT_EQ(values->login_hint, c.login_hint);
  // A successful read logs nothing at all.
  EXPECT_TRUE(capture.records().empty());
}

// The largest std::uint64_t, 2^64 - 1; one more must be refused.
const std::uint64_t MAX = 18446744073709551615ULL;

// Accepted: a single leading plus, leading zeros (read as decimal, so "007" gives 7), and anything
// up to MAX. Refused: a minus sign, hex, spaces, empty, a sign alone, a joined "=", other letter
// case and non-ASCII bytes. The first --result-pipe decides even when its value is bad. A bad or
// missing --cancel-pipe or --login-hint value is dropped, not an error, and a switch's value may
// itself look like a switch.
INSTANTIATE_TEST_SUITE_P(
    LaunchValues, ReadLaunchValues,
    ::testing::Values(
        LaunchCase{
            "all_three",
            {"--result-pipe", "1234", "--cancel-pipe", "88", "--login-hint", "jane@example.com"},
            1234,
            88,
            "jane@example.com"},
        LaunchCase{"result_pipe_only", {"--result-pipe", "5"}, 5},
        LaunchCase{"no_arguments", {}, std::nullopt},
        LaunchCase{"plus_sign", {"--result-pipe", "+12"}, 12},
        LaunchCase{"leading_zeros", {"--result-pipe", "007"}, 7},
        LaunchCase{"zero", {"--result-pipe", "0"}, 0},
        LaunchCase{"largest", {"--result-pipe", "18446744073709551615"}, MAX},
        LaunchCase{"overflow", {"--result-pipe", "18446744073709551616"}, std::nullopt},
        LaunchCase{"far_overflow", {"--result-pipe", "99999999999999999999999"}, std::nullopt},
        LaunchCase{"minus", {"--result-pipe", "-12"}, std::nullopt},
        LaunchCase{"hex", {"--result-pipe", "0x1F"}, std::nullopt},
        LaunchCase{"trailing_space", {"--result-pipe", "12 "}, std::nullopt},
        LaunchCase{"leading_space", {"--result-pipe", " 12"}, std::nullopt},
        LaunchCase{"plus_only", {"--result-pipe", "+"}, std::nullopt},
        LaunchCase{"minus_only", {"--result-pipe", "-"}, std::nullopt},
        LaunchCase{"double_plus", {"--result-pipe", "++1"}, std::nullopt},
        LaunchCase{"empty_value", {"--result-pipe", ""}, std::nullopt},
        LaunchCase{"switch_last", {"--result-pipe"}, std::nullopt},
        LaunchCase{"joined_with_equals", {"--result-pipe=12"}, std::nullopt},
        LaunchCase{"other_letter_case", {"--Result-Pipe", "12"}, std::nullopt},
        LaunchCase{"non_ascii_digits", {"--result-pipe", "\xD9\xA1\xD9\xA2"}, std::nullopt},
        LaunchCase{"first_occurrence_wins", {"--result-pipe", "1", "--result-pipe", "2"}, 1},
        LaunchCase{"first_occurrence_wins_even_if_bad",
                   {"--result-pipe", "x", "--result-pipe", "2"},
                   std::nullopt},
        LaunchCase{
            "value_is_another_switch", {"--result-pipe", "--cancel-pipe", "7"}, std::nullopt},
        LaunchCase{"cancel_pipe_not_a_number", {"--result-pipe", "3", "--cancel-pipe", "abc"}, 3},
        LaunchCase{"cancel_pipe_last", {"--result-pipe", "3", "--cancel-pipe"}, 3},
        LaunchCase{"cancel_pipe_plus", {"--result-pipe", "3", "--cancel-pipe", "+0"}, 3, 0},
        LaunchCase{"value_also_a_switch", {"--cancel-pipe", "--result-pipe", "9"}, 9},
        LaunchCase{"hint_with_spaces",
                   {"--login-hint", "jane doe", "--result-pipe", "3"},
                   3,
                   std::nullopt,
                   "jane doe"},
        LaunchCase{"hint_empty", {"--result-pipe", "3", "--login-hint", ""}, 3},
        LaunchCase{"hint_last", {"--result-pipe", "3", "--login-hint"}, 3},
        LaunchCase{"hint_looks_like_switch",
                   {"--result-pipe", "3", "--login-hint", "--cancel-pipe"},
                   3,
                   std::nullopt,
                   "--cancel-pipe"},
        LaunchCase{"hint_invalid_utf8",
                   {"--result-pipe", "3", "--login-hint",
                    "a\xFF"
                    "b"},
                   3,
                   std::nullopt,
                   "a\xEF\xBF\xBD"
                   "b"},
        LaunchCase{
            "type_switch_is_not_our_business", {"--type=renderer", "--result-pipe", "4"}, 4}),
    [](const auto& test_case) { return test_case.param.name; });

// Each lookup finds the first exact match from the start and returns the entry after it, whatever
// that is. A match in last place, no match, or an empty list gives nullopt.
TEST(SwitchValue, WalksFromTheStartEachTime) {
  const std::vector<std::string> args{"prog", "--a", "--b", "x"};
  EXPECT_EQ(switch_value(args, "--a"), "--b");
  EXPECT_EQ(switch_value(args, "--b"), "x");
  EXPECT_EQ(switch_value(args, "x"), std::nullopt);
  EXPECT_EQ(switch_value(args, "--c"), std::nullopt);
  EXPECT_EQ(switch_value({}, "--a"), std::nullopt);
}

// Each host switch is dropped together with the entry after it, so "--login-hint" takes
// "--type=renderer" with it. Unknown switches stay in place.
TEST(FrameworkArguments, LeaveOutTheHostsSwitchesAndTheirValues) {
  const std::vector<std::string> args{
      "vt_cef",           "--result-pipe", "5", "--login-hint",      "--type=renderer",
      "--enable-logging", "--cancel-pipe", "7", "--type=gpu-process"};
  // The first entry is kept as the program path even when it matches a host switch; the trailing
  // switch is dropped with nothing after it.
  EXPECT_EQ(framework_arguments(args),
            (std::vector<std::string>{"vt_cef", "--enable-logging", "--type=gpu-process"}));
  // The program path stays whatever it is called; a switch at the end has no value to drop.
  EXPECT_EQ(framework_arguments(std::vector<std::string>{"--login-hint", "--login-hint"}),
            (std::vector<std::string>{"--login-hint"}));
}

// Leading and trailing white space, Unicode included, is trimmed, and only then is a leading dash
// or slash looked for. A prefix alone, or one appearing later in the text, does not count as a
// switch.
TEST(PassesForFrameworkSwitch, AsTheFrameworksParserReadsAnArgument) {
  struct Case {
    std::string_view argument;
    bool is_switch;
  };
  const Case cases[] = {
      {"--type=renderer", true},
      {"-type=gpu", true},
      {"/renderer-cmd-prefix=calc", true},
      {" \t--type=x ", true},
      {"\u3000\u00a0-x", true},  // Unicode white space is trimmed too
      {"--", false},             // the switch terminator, no switch
      {"-", false},
      {" / ", false},
      {"alice@example.com --type=x", false},
      {"a-b/c", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(passes_for_framework_switch(c.argument), c.is_switch) << c.argument;
}

// Only values that follow the host's own switches are judged, and the first switch whose value
// passes as a framework switch is returned. "x -y" does not start like a switch, and a bare
// --type=renderer is not a host value.
TEST(SwitchWithValuePassingForFrameworkSwitch, LooksAtTheValuesOfTheHostsSwitchesOnly) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(switch_with_value_passing_for_framework_switch(
                Args{"vt_cef", "--result-pipe", "5", "--login-hint", "/renderer-cmd-prefix=x"}),
            "--login-hint");
  EXPECT_EQ(switch_with_value_passing_for_framework_switch(
                Args{"vt_cef", "--cancel-pipe", "--type=renderer", "--result-pipe", "5"}),
            "--cancel-pipe");
  EXPECT_EQ(switch_with_value_passing_for_framework_switch(
                Args{"vt_cef", "--type=renderer", "--result-pipe", "5", "--login-hint", "x -y"}),
            std::nullopt);
  // A switch at the end has no value.
  EXPECT_EQ(switch_with_value_passing_for_framework_switch(Args{"vt_cef", "--login-hint"}),
            std::nullopt);
}

// With no list given, read_launch_values reads this test process's arguments, which carry no
// --result-pipe, so exactly one Error line appears.
TEST(ReadLaunchValuesOfProcess, ThisTestProcessHasNoResultPipe) {
  LogCapture capture;
  EXPECT_FALSE(read_launch_values().has_value());
  EXPECT_EQ(capture.count(Level::Error, "vt_cef", MISSING), 1U);
}

}  // namespace
}  // namespace vt::cef_host
