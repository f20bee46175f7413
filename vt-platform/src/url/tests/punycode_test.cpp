/*
 * Round-trips code points through punycode_encode and punycode_decode, which fill an output
 * argument and return success, and checks that decoding rejects malformed text.
 */
#include "url/punycode.h"

#include <gtest/gtest.h>

namespace vt::platform::url_detail {
namespace {

TEST(Punycode, EncodesAndDecodes) {
  struct Case {
    std::u32string unicode;
    const char* encoded;
  };
  const Case cases[] = {
      {U"b\u00FCcher", "bcher-kva"},
      {U"\u00DF", "zca"},
      {U"-\u00FC-", "---xka"},
      {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
       U"\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      {U"\U0001F600", "e28h"},
      {U"abc", "abc-"},
  };
  // An all-basic input still gets a trailing delimiter ("abc" becomes "abc-"), and decoding must
  // restore the exact code points.
  for (const auto& c : cases) {
    std::string encoded;
    ASSERT_TRUE(punycode_encode(c.unicode, encoded));
    EXPECT_EQ(encoded, c.encoded);
    std::u32string decoded;
    ASSERT_TRUE(punycode_decode(c.encoded, decoded)) << c.encoded;
    EXPECT_EQ(decoded, c.unicode) << c.encoded;
  }
}

TEST(Punycode, RejectsInvalidInput) {
  // Each input must make decoding return false, whatever it leaves in decoded.
  for (const char* bad : {"-a", "zz!", "99999999999", "t\xC3\xA9-a", "abc-9"}) {
    std::u32string decoded;
    EXPECT_FALSE(punycode_decode(bad, decoded)) << bad;
  }
}

}  // namespace
}  // namespace vt::platform::url_detail
