// The one replacement rule: one U+FFFD per maximal ill-formed subpart.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include "base/percent_decoding.h"

namespace vt::utf8 {
namespace {

constexpr std::string_view R = REPLACEMENT_UTF8;

TEST(Utf8, RepairReplacesEachMaximalSubpartOnce) {
  struct Case {
    std::string_view input;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"\xE2\x82", std::string(R)},  // cut short: one
      {"\xE2\x82"
       "A",
       std::string(R) + "A"},                         // the byte that broke it is read again
      {"\xC0\x80", std::string(R) + std::string(R)},  // C0 starts nothing: two
      {"\xE0\x80\x80", std::string(R) + std::string(R) + std::string(R)},  // overlong
      {"\xED\xA0\x80", std::string(R) + std::string(R) + std::string(R)},  // a surrogate
      {"\xF4\x90\x80\x80", std::string(R) + std::string(R) + std::string(R) + std::string(R)},
      {"\xF0\x9F\x98", std::string(R)},  // four-byte form cut short
      {"\x80x\xFF", std::string(R) + "x" + std::string(R)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    EXPECT_EQ(repaired(c.input), c.expected);
    EXPECT_EQ(is_valid(c.input), c.expected == c.input);
    // UTF-16 sees the same code points.
    EXPECT_EQ(from_utf16(to_utf16(c.input)), c.expected);
  }
}

TEST(Utf8, Utf16SurrogatesPairOrBecomeReplacements) {
  EXPECT_EQ(from_utf16(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_TRUE(is_valid_utf16(u"\U0001F600"));
  const std::u16string lone = {u'a', static_cast<char16_t>(0xD83D), u'b',
                               static_cast<char16_t>(0xDC00)};
  std::string expected = "a";
  expected.append(R).append("b").append(R);
  EXPECT_EQ(from_utf16(lone), expected);
  EXPECT_FALSE(is_valid_utf16(lone));
}

TEST(PercentDecoding, DecodesOnlyAPercentWithTwoHexDigits) {
  std::string out;
  append_percent_decoded(out, "a%20b%2g%4%41%");
  EXPECT_EQ(out, "a b%2g%4A%");
}

}  // namespace
}  // namespace vt::utf8
