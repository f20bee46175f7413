/*
 * The tests call parse_options directly, without a process. One case reads every switch, in both
 * the "--x value" and "--x=value" forms, and stops at "--", so later words go to the host even if
 * they look like switches. A table pairs bad argument lists with their exact error text.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <vector>

namespace vt::credprov_sim {
namespace {

// A brace list of string_views builds the vector this wrapper passes on.
vt::expected<SimOptions, std::string> parse(std::vector<std::string_view> args) {
  return parse_options(args);
}

TEST(Options, ReadsEverySwitchAndPassesTheRestToTheHost) {
  const auto options = parse({"--host", "/x/vt_cef", "--login-hint=a@b", "--cancel-after", "1.5",
                              "--timeout", "30", "--kill-after", "0", "--close-control-after=2",
                              "--json", "--print-bytes", "--", "--json", "x"});
  ASSERT_TRUE(options.has_value()) << options.error();
  EXPECT_EQ(options->host, "/x/vt_cef");
  EXPECT_EQ(options->login_hint, "a@b");
  EXPECT_EQ(options->cancel_after, Seconds(1.5));
  EXPECT_EQ(options->close_control_after, Seconds(2));
  EXPECT_EQ(options->timeout, Seconds(30));
  EXPECT_EQ(options->kill_after, Seconds(0));
  EXPECT_TRUE(options->json);
  EXPECT_TRUE(options->print_bytes);
  // The cancel pipe is on by default, since --no-cancel-pipe was not given.
  EXPECT_TRUE(options->cancel_pipe);
  // The "--json" after "--" goes to the host, while the earlier one set `json`.
  EXPECT_EQ(options->host_args, (std::vector<std::string>{"--json", "x"}));
}

TEST(Options, UsageMistakes) {
  const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
      {{"--host"}, "--host needs a value"},
      {{"--timeout", "soon"}, "--timeout needs a number of seconds, not \"soon\""},
      {{"--cancel-after", "-1"}, "--cancel-after needs a number of seconds, not \"-1\""},
      {{"--json=yes"}, "--json takes no value"},
      {{"--frobnicate"}, "unknown argument \"--frobnicate\""},
      {{"--no-cancel-pipe", "--cancel-after", "1"},
       "--cancel-after and --close-control-after need the control pipe (drop --no-cancel-pipe)"},
  };
  for (const auto& [args, text] : cases) {
    const auto options = parse(args);
    // ASSERT stops the loop at the first list that parses, before error() is read from a value.
    ASSERT_FALSE(options.has_value()) << text;
    EXPECT_EQ(options.error(), text);
  }
}

}  // namespace
}  // namespace vt::credprov_sim
