/*
 * Tests the form decoding used to read a token from a completion URL. parse_url builds the Url,
 * and query_map decodes its query into a map in which the last value for a name wins.
 * parse_form_urlencoded and serialize_form_urlencoded are also checked directly.
 */
#include <gtest/gtest.h>

#include "url/url.h"

namespace vt::platform {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// How the token is taken from a completion URL: its query decoded as form data, by exact name,
// the last value winning.
TEST(QueryMap, CompletionTokenLookup) {
  // token std::nullopt means the name must be absent from the map, while "" means it is present
  // with an empty value.
  struct Case {
    const char* url;
    std::optional<std::string> token;
  };
  // A name with no "=" still gives "". The fragment is never searched, matching is case-sensitive,
  // and "%3D" in a name stays part of the name instead of splitting it.
  const Case cases[] = {
      {"vantorine-signin://complete?vt-auth-ia-token=abc&state=s", "abc"},
      {"vantorine-signin://complete?vt-auth-ia-token=", ""},
      {"vantorine-signin://complete?vt-auth-ia-token", ""},
      {"vantorine-signin://complete?vt-auth-ia-token=first&vt-auth-ia-token=second", "second"},
      {"vantorine-signin://complete?vt-auth-ia-token=a+b", "a b"},
      {"vantorine-signin://complete?vt-auth-ia-token=a%2Bb", "a+b"},
      {"vantorine-signin://complete?vt-auth-ia-token=a b", "a b"},
      {"vantorine-signin://complete?vt-auth-ia-token=a=b%3D", "a=b="},
      {"vantorine-signin://complete?vt-auth-ia-token=%zz%4", "%zz%4"},
      {"vantorine-signin://complete?vt-auth-ia-token=%FF", "\xEF\xBF\xBD"},
      {"vantorine-signin://complete?&&vt-auth-ia-token=x&&", "x"},
      {"vantorine-signin://complete?vt-auth-ia-%74oken=encoded-name", "encoded-name"},
      {"vantorine-signin://complete?x=1#vt-auth-ia-token=in-fragment", std::nullopt},
      {"vantorine-signin://complete#?vt-auth-ia-token=in-fragment", std::nullopt},
      {"vantorine-signin://complete?VT-AUTH-IA-TOKEN=upper", std::nullopt},
      {"vantorine-signin://complete?vt-auth-ia-token%3Dx", std::nullopt},
      {"vantorine-signin://complete", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    const auto map = query_map(*url);
    const auto found = map.find("vt-auth-ia-token");
    // Converts map presence into an optional so that an absent name and an empty value compare
    // differently.
    const auto token =
        found == map.end() ? std::nullopt : std::optional<std::string>(found->second);
    EXPECT_EQ(token, c.token) << c.url;
  }
}

TEST(QueryMap, NoQueryGivesEmptyMap) {
  // The only "a=b" sits in the fragment, so there is no query. In the second URL the later "a=3"
  // replaces "a=1".
  EXPECT_TRUE(query_map(parse_url("vantorine-signin://complete#a=b").value()).empty());
  EXPECT_EQ(query_map(parse_url("x:?a=1&b=2&a=3").value()),
            (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
}

// Unlike query_map, this parser keeps duplicates and their order. Empty segments between "&" are
// dropped, but "=" alone yields one pair of empty strings.
TEST(FormUrlencoded, ParsesPairsInOrder) {
  struct Case {
    std::string_view bytes;
    Pairs pairs;
  };
  // A "%" without two hex digits after it stays literal ("%4" stays "%4"), and hex digits match in
  // either case. The NUL case uses an explicit length, so the byte survives as data.
  const Case cases[] = {
      {"", {}},
      {"&&", {}},
      {"a=1&b=2&a=3", {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
      {"=", {{"", ""}}},
      {"name", {{"name", ""}}},
      {"a+b=c+d%20e", {{"a b", "c d e"}}},
      {"%2B=%2b", {{"+", "+"}}},
      {"a=%", {{"a", "%"}}},
      {"a=%4", {{"a", "%4"}}},
      {"a=%41%4a", {{"a", "AJ"}}},
      {"%E2%82%AC=\xE2\x82\xAC", {{"\xE2\x82\xAC", "\xE2\x82\xAC"}}},
      {"a=%C3(", {{"a", "\xEF\xBF\xBD("}}},
      {"a=\xF0\x9F\x98", {{"a", "\xEF\xBF\xBD"}}},
      {std::string_view("a=\0b", 4), {{"a", std::string("\0b", 2)}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_form_urlencoded(c.bytes), c.pairs) << c.bytes;
  }
}

TEST(FormUrlencoded, SerialiserRoundTrips) {
  // The serialiser writes spaces as "+" and escapes "&", "=", "+", "~", "!" and non-ASCII bytes,
  // while "*-._" stay bare. Parsing its output gives the original pairs back.
  const Pairs pairs = {{"a b", "c&d=\xC3\xA9"}, {"", "*-._~!"}, {"+", ""}};
  const std::string text = serialize_form_urlencoded(pairs);
  EXPECT_EQ(text, "a+b=c%26d%3D%C3%A9&=*-._%7E%21&%2B=");
  EXPECT_EQ(parse_form_urlencoded(text), pairs);
}

}  // namespace
}  // namespace vt::platform
