/*
 * Exercises parse_url end to end. It covers failure kinds and their messages, the getters of a
 * completion URL and of a full special URL, ill-formed UTF-8, and resolving against a base,
 * including Url copying and equality.
 */
#include "url/url.h"

#include <gtest/gtest.h>

namespace vt::platform {
namespace {

struct ErrorCase {
  const char* input;
  // nullptr means parsing without a base.
  const char* base;
  const char* message;
};

// Ports above 65535 or with non-digits fail. A host that is empty, even after userinfo or before a
// port, fails as "empty host".
TEST(ParseUrl, FailuresCarryTheParsersDescription) {
  const ErrorCase cases[] = {
      {"vantorine-signin://complete:99999?vt-auth-ia-token=x", nullptr, "invalid port number"},
      {"http://host:65536/", nullptr, "invalid port number"},
      {"http://host:8a/", nullptr, "invalid port number"},
      {"http://", nullptr, "empty host"},
      {"http://user@/path", nullptr, "empty host"},
      {"http://:80/", nullptr, "empty host"},
      {"https://\xC2\xAD/", nullptr, "empty host"},
      {"http://1.2.3.256/", nullptr, "invalid IPv4 address"},
      {"http://0x100000000/", nullptr, "invalid IPv4 address"},
      {"http://[::1/", nullptr, "invalid IPv6 address"},
      {"http://[1::2::3]/", nullptr, "invalid IPv6 address"},
      {"http://exa<mple.org/", nullptr, "invalid domain character"},
      {"http://exa%00mple.org/", nullptr, "invalid domain character"},
      {"foo://exa^mple/", nullptr, "invalid domain character"},
      {"http://\xEF\xBF\xBD.com/", nullptr, "invalid international domain name"},
      {"http://xn--a.\xC3\x9F/", nullptr, "invalid international domain name"},
      {"complete?vt-auth-ia-token=x", nullptr, "relative URL without a base"},
      {"", nullptr, "relative URL without a base"},
      {"relative", "sc:opaque", "relative URL with a cannot-be-a-base base"},
  };
  for (const auto& c : cases) {
    // The base is kept in a local optional so its address stays valid for the parse_url call.
    std::optional<Url> base;
    if (c.base != nullptr)
      base = parse_url(c.base).value();
    const auto url = parse_url(c.input, base ? &*base : nullptr);
    // The href is streamed only on failure, that is, only when url holds a value.
    ASSERT_FALSE(url.has_value()) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error().message(), c.message) << c.input;
  }
}

TEST(ParseUrl, CompletionUrlComponents) {
  // Leading and trailing spaces and the trailing newline are stripped, the tab inside is removed,
  // and the scheme is lowercased. The space in the query becomes %20. An unknown scheme gives an
  // opaque host, an empty path and origin "null".
  const auto url =
      parse_url("  VANTORINE-SIGNIN://complete?vt-auth-ia-token=a.b-c_d~e&state=\t1 2#frag\n");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme(), "vantorine-signin");
  EXPECT_FALSE(url->is_special());
  EXPECT_EQ(url->host_kind(), HostKind::opaque);
  EXPECT_EQ(url->hostname(), "complete");
  EXPECT_EQ(url->pathname(), "");
  EXPECT_EQ(url->query(), "vt-auth-ia-token=a.b-c_d~e&state=1%202");
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_EQ(url->origin(), "null");
  EXPECT_EQ(url->href(), "vantorine-signin://complete?vt-auth-ia-token=a.b-c_d~e&state=1%202#frag");
}

TEST(ParseUrl, RecordComponents) {
  // "b/.." removes b, and the trailing "/" leaves an empty last segment. The empty "?" and "#"
  // give a query and fragment that are present but empty: search() and hash() report "", yet href
  // keeps both marks.
  const auto url = parse_url("HTTP://u:p@[0:0::1]:8080/a/b/../c/?#");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme_kind(), SchemeKind::http);
  EXPECT_EQ(url->username(), "u");
  EXPECT_EQ(url->password(), "p");
  EXPECT_EQ(url->host_kind(), HostKind::ipv6);
  EXPECT_EQ(url->host_component(), "[::1]");
  EXPECT_EQ(url->port_number(), 8080);
  EXPECT_EQ(url->path_segments(), (std::vector<std::string_view>{"a", "c", ""}));
  EXPECT_EQ(url->query(), "");
  EXPECT_EQ(url->fragment(), "");
  EXPECT_EQ(url->search(), "");
  EXPECT_EQ(url->hash(), "");
  EXPECT_EQ(url->href(), "http://u:p@[::1]:8080/a/c/?#");

  // Without "//" the path is opaque and there is no host, so host_kind is absent and path_segments
  // is empty.
  const auto opaque = parse_url("mailto:someone@example.org");
  ASSERT_TRUE(opaque.has_value());
  EXPECT_TRUE(opaque->has_opaque_path());
  EXPECT_FALSE(opaque->host_kind().has_value());
  EXPECT_TRUE(opaque->path_segments().empty());
  EXPECT_FALSE(opaque->query().has_value());
}

// Input that is not UTF-8 reads as if each ill-formed subpart were U+FFFD.
TEST(ParseUrl, IllFormedUtf8BecomesReplacementCharacter) {
  struct Case {
    std::string_view input;
    const char* href;
  };
  // A truncated but valid prefix becomes one replacement, while bytes that cannot start or
  // continue a sequence are replaced one each, so a three-byte run can give three.
  const Case cases[] = {
      {"http://h/\xFF", "http://h/%EF%BF%BD"},
      {"http://h/\xC3\xA9\xC3", "http://h/%C3%A9%EF%BF%BD"},
      {"http://h/?\xE2\x82#\xF0\x9F\x98", "http://h/?%EF%BF%BD#%EF%BF%BD"},
      {"http://h/\xED\xA0\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"sc:\xC0\xAF", "sc:%EF%BF%BD%EF%BF%BD"},
      {"sc://\xF4\x90\x80\x80/", "sc://%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD/"},
      {std::string_view("sc:a\0b", 6), "sc:a%00b"},
  };
  for (const auto& c : cases) {
    const auto url = parse_url(c.input);
    ASSERT_TRUE(url.has_value()) << c.href;
    EXPECT_EQ(url->href(), c.href);
  }
  // In a special host the same replacement character is rejected as a domain character.
  EXPECT_FALSE(parse_url("http://\xFF/").has_value());
}

TEST(ParseUrl, RelativeToBase) {
  const auto base = parse_url("vantorine-signin://complete/a/b?q#f").value();
  // Against base path /a/b, "../c" resolves to /c. The input's query replaces the base's, and the
  // base fragment is dropped.
  const auto url = parse_url("../c?vt-auth-ia-token=x", &base);
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->href(), "vantorine-signin://complete/c?vt-auth-ia-token=x");
  const auto copy = *url;
  // The defaulted == compares every stored field, so a copy is equal.
  EXPECT_EQ(copy, *url);
}

}  // namespace
}  // namespace vt::platform
