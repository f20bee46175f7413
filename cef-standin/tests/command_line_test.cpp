#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "include/capi/cef_command_line_capi.h"

#include "standin/control.h"
#include "test_objects.h"

namespace {

using vt::standin::testing::from_userfree;
using vt::standin::testing::to_u16;

#if !defined(_WIN32)
// Words as a shell would hand them to main(): split at blanks, double quotes group.
std::vector<std::string> words_of(std::string_view text) {
  // Quotes toggle grouping and are dropped, so prog --x="a b" gives {"prog", "--x=a b"}; a pair of
  // quotes alone still makes an empty word because in_word is set.
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool in_word = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word)
        words.push_back(std::exchange(word, {}));
      in_word = false;
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  if (in_word)
    words.push_back(word);
  return words;
}
#endif

// The host's view: a command line filled the platform's way (one string on Windows, argv
// elsewhere), queried through the C API.
class CommandLine {
 public:
  explicit CommandLine(std::string_view text) : c_(cef_command_line_create()) {
#if defined(_WIN32)
    const auto u16 = to_u16(text);
    const cef_string_t s{const_cast<char16_t*>(u16.data()), u16.size(), nullptr};
    c_->init_from_string(c_, &s);
#else
    const std::vector<std::string> words = words_of(text);
    std::vector<const char*> argv;
    for (const auto& word : words)
      argv.push_back(word.c_str());
    // No terminating null is appended; the count alone bounds argv.
    c_->init_from_argv(c_, static_cast<int>(argv.size()), argv.data());
#endif
  }
  ~CommandLine() {
    c_->base.release(&c_->base);
    // Checked on every case, so any faulting call in a test fails it; front() is only evaluated
    // when the check fails.
    EXPECT_TRUE(vt::standin::faults().empty()) << vt::standin::faults().front();
  }
  bool has(std::string_view name) const {
    const auto u16 = to_u16(name);
    const cef_string_t s{const_cast<char16_t*>(u16.data()), u16.size(), nullptr};
    return c_->has_switch(c_, &s) == 1;
  }
  std::string value(std::string_view name) const {
    const auto u16 = to_u16(name);
    const cef_string_t s{const_cast<char16_t*>(u16.data()), u16.size(), nullptr};
    return from_userfree(c_->get_switch_value(c_, &s));
  }
  cef_command_line_t* c() const {
    return c_;
  }

 private:
  cef_command_line_t* c_;
};

struct SwitchCase {
  const char* command_line;
  const char* name;
  bool present;
  const char* value;  // "<null>" when absent
};

class Switches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(Switches, FoundWithTheirValues) {
  const auto& c = GetParam();
  CommandLine line(c.command_line);
  EXPECT_EQ(line.has(c.name), c.present) << c.command_line;
  EXPECT_EQ(line.value(c.name), c.value) << c.command_line;
}

// Windows compares switch names in lower case and knows "/" switches.
#if defined(_WIN32)
constexpr bool WINDOWS = true;
#else
// Lets the case-folding and "/" rows expect a switch only on Windows.
constexpr bool WINDOWS = false;
#endif

INSTANTIATE_TEST_SUITE_P(
    Table, Switches,
    // An empty value comes back as NULL, as the framework answers empty text.
    ::testing::Values(SwitchCase{"prog --type=renderer", "type", true, "renderer"},
                      SwitchCase{"prog --type", "type", true, "<null>"},
                      SwitchCase{"prog --type=", "type", true, "<null>"},
                      SwitchCase{"prog -type=gpu", "type", true, "gpu"},
                      SwitchCase{"prog --result-pipe 12", "result-pipe", true, "<null>"},
                      SwitchCase{"prog --a=1 --a=2", "a", true, "2"},
                      SwitchCase{"prog --Type=x", "type", WINDOWS, WINDOWS ? "x" : "<null>"},
                      SwitchCase{"prog /type=x", "type", WINDOWS, WINDOWS ? "x" : "<null>"},
                      SwitchCase{"prog \" --type=x \"", "type", true, "x"},
                      SwitchCase{"--type=renderer", "type", false, "<null>"},  // the program itself
                      SwitchCase{"prog -- --type=x", "type", false, "<null>"},
                      SwitchCase{"prog --x=\"a b\"", "x", true, "a b"},
                      SwitchCase{"prog type=x", "type", false, "<null>"},
                      SwitchCase{"", "type", false, "<null>"}));

TEST(CommandLineObject, ProgramArgumentsCopyAndString) {
  CommandLine line("/usr/bin/vt_cef --result-pipe 12 \"two words\"");
  // The program is the first word; the rest count as arguments.
  EXPECT_EQ(from_userfree(line.c()->get_program(line.c())), "/usr/bin/vt_cef");
  EXPECT_EQ(line.c()->has_arguments(line.c()), 1);
  EXPECT_EQ(line.c()->is_read_only(line.c()), 0);

  cef_command_line_t* copy = line.c()->copy(line.c());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, line.c());
  // The string form is expected to put "--" before the first plain argument and to quote the
  // argument that holds a blank.
  EXPECT_EQ(from_userfree(copy->get_command_line_string(copy)),
            "/usr/bin/vt_cef --result-pipe -- 12 \"two words\"");
  copy->base.release(&copy->base);
}

TEST(CommandLineObject, EachPlatformFillsItOneWay) {
  cef_command_line_t* line = cef_command_line_create();
  [[maybe_unused]] const char* argv[] = {"prog", "--type=gpu"};
  const auto text = to_u16("prog --type=gpu");
  [[maybe_unused]] const cef_string_t s{const_cast<char16_t*>(text.data()), text.size(), nullptr};
#if defined(_WIN32)
  line->init_from_argv(line, 2, argv);
  const char* refused =
      "init_from_argv called on Windows, where only init_from_string is supported";
#else
  line->init_from_string(line, &s);
  const char* refused =
      "init_from_string called where only init_from_argv is supported (not Windows)";
#endif
  // Exactly one fault with this text; the call made on the wrong platform is refused.
  EXPECT_EQ(vt::standin::faults(), std::vector<std::string>{refused});
  line->base.release(&line->base);
  vt::standin::reset_records();
}

TEST(CommandLineObject, InvalidUtf16IsHandled) {
  cef_command_line_t* line = cef_command_line_create();
  // 0xD800 is an unpaired high surrogate; it is expected back as U+FFFD, whose UTF-8 is EF BF BD.
  const char16_t raw[] = {u'a', char16_t(0xD800)};
  const cef_string_t s{const_cast<char16_t*>(raw), std::size(raw), nullptr};
  const auto name = to_u16("x");
  const cef_string_t n{const_cast<char16_t*>(name.data()), name.size(), nullptr};
  line->append_switch_with_value(line, &n, &s);
  EXPECT_EQ(from_userfree(line->get_switch_value(line, &n)), "a\xEF\xBF\xBD");
  line->base.release(&line->base);
  // Shows that release freed the line and nothing else was left held.
  EXPECT_TRUE(vt::standin::host_held_objects().empty());
}

}  // namespace
