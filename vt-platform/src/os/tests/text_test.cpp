/*
 * Tests the text conversions. is_valid_utf8 must accept well-formed input and reject stray
 * continuations, overlong forms, surrogates, values above the maximum, truncated sequences and a
 * byte that never occurs. to_valid_utf8 replaces each bad part with the replacement sequence. The
 * UTF-16 conversions must turn lone surrogates and bad bytes into replacements.
 */
#include "os/text.h"

#include <gtest/gtest.h>

namespace vt::os {
namespace {

struct Utf8Case {
  std::string_view name;
  std::string_view input;
  bool valid;
  std::string_view repaired;
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.name;
}

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, ValidityAndRepair) {
  const auto& c = GetParam();
  EXPECT_EQ(is_valid_utf8(c.input), c.valid);
  EXPECT_EQ(to_valid_utf8(c.input), c.repaired);
  // Whatever the input, the repaired text must itself be valid.
  EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.input)));
}

// The rows show one replacement per byte for the overlong, surrogate and above-maximum cases, but
// a single replacement for the truncated sequence at the end.
INSTANTIATE_TEST_SUITE_P(
    Os, Utf8,
    ::testing::Values(Utf8Case{"ascii", "abc", true, "abc"}, Utf8Case{"empty", "", true, ""},
                      Utf8Case{"multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true,
                               "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                      Utf8Case{"stray_continuation", "a\x80z", false, "a\xEF\xBF\xBDz"},
                      Utf8Case{"overlong", "\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Utf8Case{"surrogate", "\xED\xA0\x80", false,
                               "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Utf8Case{"above_max", "\xF4\x90\x80\x80", false,
                               "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Utf8Case{"truncated", "x\xE2\x82", false, "x\xEF\xBF\xBD"},
                      Utf8Case{"byte_ff", "\xFF", false, "\xEF\xBF\xBD"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Utf16, PairsConvertAndLoneSurrogatesBecomeReplacement) {
  EXPECT_EQ(utf16_to_utf8(u"a\u00e9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
  // Unpaired high and low surrogates; each becomes one replacement in the UTF-8 output.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  EXPECT_EQ(utf16_to_utf8(lone),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  EXPECT_EQ(utf8_to_utf16("a\xC3\xA9\xF0\x9F\x98\x80"), u"a\u00e9\U0001F600");
  // One invalid UTF-8 byte becomes one replacement code unit in UTF-16.
  EXPECT_EQ(utf8_to_utf16("\xFF"), u"\uFFFD");
}

}  // namespace
}  // namespace vt::os
