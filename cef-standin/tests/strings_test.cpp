#include <gtest/gtest.h>

#include <string>

#include "include/internal/cef_string.h"

namespace {

// valid is the return value expected from the conversion: 1 for well-formed input, and 0 once any
// sequence had to be replaced.
struct Utf8Case {
  const char* name;
  std::string input;
  std::u16string expected;
  int valid;
};

// Makes gtest print a failing parameter by its case name instead of dumping the struct's bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) {
  *os << c.name;
}

class Utf8ToUtf16 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16, ConvertsAndFlagsMalformedInput) {
  const auto& c = GetParam();
  cef_string_t out{};
  // The return value only reports validity; the output is still written for malformed input, and
  // the next line checks that output.
  EXPECT_EQ(cef_string_utf8_to_utf16(c.input.data(), c.input.size(), &out), c.valid);
  EXPECT_EQ(std::u16string(out.str != nullptr ? out.str : u"", out.length), c.expected);
  // A non-empty result must have a NUL one past its length. An empty result may have a null str,
  // so there is nothing to index there.
  if (out.length > 0) {
    EXPECT_EQ(out.str[out.length], u'\0');
  }
  cef_string_utf16_clear(&out);
  // Clearing must leave the string as a fresh empty one: null buffer, zero length.
  EXPECT_EQ(out.str, nullptr);
  EXPECT_EQ(out.length, 0u);
}

// The cases show how malformed input is counted. Overlong C0 AF gives one U+FFFD per byte. The
// encoded surrogate ED A0 80 gives three, and F4 90 80 80, above U+10FFFF, gives four. A four-byte
// lead cut off after three bytes gives a single replacement, and a cut-off sequence does not
// swallow the ASCII byte that follows it. The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToUtf16,
    ::testing::Values(Utf8Case{"empty", "", u"", 1}, Utf8Case{"ascii", "abc", u"abc", 1},
                      Utf8Case{"two_byte", "\xC3\xA9", u"\u00E9", 1},
                      Utf8Case{"three_byte", "\xE2\x80\x94", u"\u2014", 1},
                      Utf8Case{"four_byte", "\xF0\x9F\x98\x80", u"\U0001F600", 1},
                      Utf8Case{"embedded_nul", std::string("a\0b", 3), std::u16string(u"a\0b", 3),
                               1},
                      Utf8Case{"lone_continuation", "a\x80z", u"a\uFFFDz", 0},
                      Utf8Case{"overlong", "\xC0\xAF", u"\uFFFD\uFFFD", 0},
                      Utf8Case{"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", 0},
                      Utf8Case{"above_max", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", 0},
                      Utf8Case{"truncated_at_end", "\xF0\x9F\x98", u"\uFFFD", 0},
                      Utf8Case{"truncated_then_ascii", "\xE2\x82x", u"\uFFFDx", 0},
                      Utf8Case{"invalid_lead", "\xFF\xFE", u"\uFFFD\uFFFD", 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Utf16ToUtf8, PairsBecomeOneCodePointAndLoneSurrogatesAreReplaced) {
  struct Case {
    std::u16string input;
    std::string expected;
    int valid;
  };
  // The pair D83D DE00 becomes the single four-byte sequence for U+1F600. A lone high or low
  // surrogate becomes EF BF BD, the three-byte U+FFFD, and the call returns 0. A high surrogate
  // followed by 'a' keeps the 'a'.
  const Case cases[] = {
      {u"plain", "plain", 1},
      {u"\U0001F600", "\xF0\x9F\x98\x80", 1},
      {std::u16string(1, char16_t(0xD83D)), "\xEF\xBF\xBD", 0},
      {std::u16string(1, char16_t(0xDE00)) + u"x", "\xEF\xBF\xBDx", 0},
      {std::u16string{char16_t(0xD83D), u'a'},
       "\xEF\xBF\xBD"
       "a",
       0},
  };
  for (const auto& c : cases) {
    cef_string_utf8_t out{};
    EXPECT_EQ(cef_string_utf16_to_utf8(c.input.data(), c.input.size(), &out), c.valid);
    EXPECT_EQ(std::string(out.str != nullptr ? out.str : "", out.length), c.expected);
    cef_string_utf8_clear(&out);
  }
}

TEST(StringSet, CopyOwnsViewBorrowsAndSelfAssignmentIsSafe) {
  std::u16string text = u"hello";
  cef_string_t copied{};
  // With copy set to 1 the string gets its own buffer and a dtor. With copy set to 0, checked
  // next, it points into the caller's text and has no dtor.
  ASSERT_EQ(cef_string_utf16_set(text.data(), text.size(), &copied, 1), 1);
  EXPECT_NE(copied.str, text.data());
  EXPECT_NE(copied.dtor, nullptr);

  cef_string_t view{};
  ASSERT_EQ(cef_string_utf16_set(text.data(), text.size(), &view, 0), 1);
  EXPECT_EQ(view.str, text.data());
  EXPECT_EQ(view.dtor, nullptr);
  cef_string_utf16_clear(&view);  // must not free the borrowed buffer
  EXPECT_EQ(text, u"hello");

  // Setting a string from its own buffer keeps the text intact.
  ASSERT_EQ(cef_string_utf16_set(copied.str, copied.length, &copied, 1), 1);
  EXPECT_EQ(std::u16string(copied.str, copied.length), u"hello");
  // Shrinking to the first two units of the string's own buffer must give "he", not text read from
  // freed memory.
  ASSERT_EQ(cef_string_utf16_set(copied.str, 2, &copied, 1), 1);
  EXPECT_EQ(std::u16string(copied.str, copied.length), u"he");
  cef_string_utf16_clear(&copied);

  // Both copied and view are cleared by now, and two empty strings compare equal.
  EXPECT_EQ(cef_string_utf16_cmp(&copied, &view), 0);
}

TEST(StringSet, NullInputsDoNotCrash) {
  cef_string_t s{};
  // A null source with length 0 is a valid empty string and returns 1. A null source with a
  // nonzero length, or a null destination, returns 0 without crashing.
  EXPECT_EQ(cef_string_utf8_to_utf16(nullptr, 0, &s), 1);
  EXPECT_EQ(s.length, 0u);
  EXPECT_EQ(cef_string_utf8_to_utf16(nullptr, 5, &s), 0);
  EXPECT_EQ(cef_string_utf8_to_utf16("x", 1, nullptr), 0);
  EXPECT_EQ(cef_string_utf16_to_utf8(nullptr, 3, nullptr), 0);
  cef_string_utf16_clear(nullptr);
  cef_string_utf8_clear(nullptr);
  cef_string_userfree_utf16_free(nullptr);
}

TEST(UserFree, AllocatedEmptyAndFreedWithItsText) {
  cef_string_userfree_t s = cef_string_userfree_utf16_alloc();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->length, 0u);
  // Converting into a userfree string gives it a heap buffer, which cef_string_userfree_utf16_free
  // must release along with the struct.
  ASSERT_EQ(cef_string_utf8_to_utf16("text", 4, s), 1);
  cef_string_userfree_utf16_free(s);  // ASan reports the buffer if it leaks
}

}  // namespace
