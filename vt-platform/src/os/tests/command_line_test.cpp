/*
 * Checks the Windows command-line splitter against a table of UTF-16 lines and the UTF-8 arguments
 * each must give, and checks that splitting a joined argument list gives the same arguments back.
 * PrintTo and the name lambda make each table row show under its own name in test output. The
 * joined UTF-8 text is converted to UTF-16 before splitting, because that is the form the splitter
 * takes.
 */
#include "os/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/utf8.h"

namespace vt::os {
namespace {

using ::testing::ElementsAreArray;

struct SplitCase {
  std::string_view name;
  std::u16string_view line;
  std::vector<std::string> args;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << c.name;
}

class WindowsCommandLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(WindowsCommandLine, Splits) {
  EXPECT_THAT(split_windows_command_line(GetParam().line), ElementsAreArray(GetParam().args));
}

// Joining is what the splitting undoes, whatever an argument holds.
TEST(WindowsCommandLineJoin, SplitsBackIntoTheSameArguments) {
  // Each case holds something a join must quote or escape to keep it one argument: spaces, a
  // quote, trailing backslashes, an empty string, text that looks like a further switch, a tab and
  // a two-byte UTF-8 character.
  const std::vector<std::vector<std::string>> cases = {
      {R"(C:\Program Files\vt\vt_cef.exe)", "--result-pipe", "12"},
      {"p", "--login-hint", "alice@example.com --type=x"},
      {"p", "--login-hint", ""},
      {"p", R"(a"b)", R"(c\)", R"(d\"e)", R"(\\server\share\)", "tab\there", "\xc3\xa9"},
  };
  for (const auto& arguments : cases) {
    EXPECT_THAT(
        split_windows_command_line(vt::utf8::to_utf16(join_windows_command_line(arguments))),
        ElementsAreArray(arguments));
  }
}

// Backslashes stay literal unless a quote follows them. An even run before a quote halves, and the
// quote then delimits, so "a\\" gives a\. An odd run halves and the quote is kept, and an empty
// line still gives one empty argument.
INSTANTIATE_TEST_SUITE_P(
    Os, WindowsCommandLine,
    ::testing::Values(
        SplitCase{
            "plain", u"vt_cef.exe --result-pipe 1234", {"vt_cef.exe", "--result-pipe", "1234"}},
        SplitCase{"quoted_program_keeps_backslashes",
                  uR"("C:\Program Files\vt\vt_cef.exe" a)",
                  {R"(C:\Program Files\vt\vt_cef.exe)", "a"}},
        SplitCase{"quoted_argument_with_spaces",
                  uR"(p --login-hint "jane doe@example.com")",
                  {"p", "--login-hint", "jane doe@example.com"}},
        SplitCase{"empty_quoted_argument", uR"(p --login-hint "")", {"p", "--login-hint", ""}},
        SplitCase{"tabs_and_runs_of_blanks", u"p \t a   b\t", {"p", "a", "b"}},
        SplitCase{"backslashes_not_before_quote", uR"(p a\\b\c)", {"p", R"(a\\b\c)"}},
        SplitCase{"even_backslashes_then_quote", uR"(p "a\\" b)", {"p", R"(a\)", "b"}},
        SplitCase{"odd_backslashes_then_quote", uR"(p a\"b)", {"p", R"(a"b)"}},
        SplitCase{"doubled_quote_inside_quotes", uR"(p "a""b" c)", {"p", R"(a"b)", "c"}},
        SplitCase{"unterminated_quote", uR"(p "a b)", {"p", "a b"}},
        SplitCase{"program_only", u"p", {"p"}}, SplitCase{"empty_line", u"", {""}},
        SplitCase{"non_ascii", u"p \u00e9t\u00e9", {"p", "\xC3\xA9t\xC3\xA9"}},
        SplitCase{"lone_surrogate", std::u16string_view(u"p \xD800", 3), {"p", "\xEF\xBF\xBD"}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace vt::os
