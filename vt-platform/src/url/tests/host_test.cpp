#include <gtest/gtest.h>

#include "url/url.h"

namespace vt::platform {
namespace {

struct HostCase {
  const char* input;     // host text placed in "https://" + input + "/"
  const char* hostname;  // nullptr: the URL fails
};

// Walks a half-open range of cases and keeps three outcomes apart: an expected failure, an
// unexpected failure reported with the parser's message, and a wrong hostname.
void expect_hosts(const HostCase* begin, const HostCase* end) {
  for (const HostCase* c = begin; c != end; ++c) {
    const auto url = parse_url(std::string("https://") + c->input + "/");
    if (c->hostname == nullptr) {
      // gtest evaluates the streamed hostname only when the check fails, which is exactly when url
      // holds a value.
      EXPECT_FALSE(url.has_value()) << c->input << " gave " << url->hostname();
    } else if (!url.has_value()) {
      ADD_FAILURE() << c->input << " failed: " << url.error().message();
    } else {
      EXPECT_EQ(url->hostname(), c->hostname) << c->input;
    }
  }
}

TEST(Host, Ipv4NumberForms) {
  const HostCase cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"0x7f.1", "127.0.0.1"},
      {"0177.0.0.0x1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"4294967295", "255.255.255.255"},
      {"1.2.3.4.", "1.2.3.4"},
      {"0x", "0.0.0.0"},
      {"1.0x", "1.0.0.0"},
      {"%31%2e2", "1.0.0.2"},
      {"4294967296", nullptr},
      {"1.2.3.4.5", nullptr},
      {"256.0.0.1", nullptr},
      {"1.2.65536", nullptr},
      {"09", nullptr},
      {"0x1g", "0x1g"},
      {"1.2.3.4x", "1.2.3.4x"},
      {"999999999999999999999999", nullptr},
  };
  expect_hosts(std::begin(cases), std::end(cases));
}

// The longest run of two or more zero groups becomes "::", and the first run wins a tie, so
// "1:0:0:2:3:0:0:4" compresses its first run. Lone zeros stay, hex is lowercased, and an IPv4 tail
// is rewritten as two hex groups (192.168 becomes c0a8).
TEST(Host, Ipv6CompressionAndEmbeddedIpv4) {
  const HostCase cases[] = {
      {"[0:0:0:0:0:0:0:1]", "[::1]"},
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},
      {"[1:0:0:2:3:0:0:4]", "[1::2:3:0:0:4]"},
      {"[1:0:1:0:1:0:1:0]", "[1:0:1:0:1:0:1:0]"},
      {"[::]", "[::]"},
      {"[ABCD::]", "[abcd::]"},
      {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
      {"[1::2::3]", nullptr},
      {"[::1.2.3]", nullptr},
      {"[::1.2.3.04]", nullptr},
      {"[1:2:3:4:5:6:7:8:9]", nullptr},
      {"[1:2:3:4:5:6:7]", nullptr},
      {"[12345::]", nullptr},
      {"[::1]x", nullptr},
  };
  expect_hosts(std::begin(cases), std::end(cases));
}

// libidn2 does the UTS #46 work; these cover how its results are adjusted to the standard's.
TEST(Host, InternationalDomainNames) {
  const HostCase cases[] = {
      {"B\xC3\xBC"
       "cher.DE",
       "xn--bcher-kva.de"},
      {"fa\xC3\x9F.de", "xn--fa-hia.de"},   // non-transitional: sharp s stays
      {"\xE1\xBA\x9E.com", "xn--zca.com"},  // capital sharp s maps to sharp s
      {"\xE2\x99\xA5.net", "xn--g6h.net"},  // symbols UTS #46 allows
      {"www\xE3\x80\x82"
       "example\xEF\xBC\x8E"
       "com",
       "www.example.com"},
      {"XN--ZCA.\xC3\x9F", "xn--zca.xn--zca"},
      {"\xD7\x90\xE2\x99\xA5", nullptr},  // right-to-left label breaking the bidi rule
      {"a\xE2\x80\x8D", nullptr},         // joiner without context
      {"\xEF\xBF\xBD", nullptr},
      {"%C3%BC.com", "xn--tda.com"},
      // Hyphens anywhere: the standard does not apply IDNA2008's hyphen rules.
      {"-\xC3\xBC-", "xn-----xka"},
      {"\xC3\xBC--X", "xn----x-goa"},
      {"\xEF\xBD\x98\xEF\xBD\x8E\xEF\xBC\x8D\xEF\xBC\x8D\xC3\xBC",
       nullptr},  // "xn--" after mapping
      {"%FF.com", nullptr},
      // No DNS length limit on the whole name.
      {"0123456789012345678901234567890123456789012345678901234567890."
       "0123456789012345678901234567890"
       "123456789012345678901234567890."
       "0123456789012345678901234567890123456789012345678901234567890."
       "0123456789012345678901234567890123456789012345678901234567890.\xC3\xBC",
       "0123456789012345678901234567890123456789012345678901234567890."
       "0123456789012345678901234567890"
       "123456789012345678901234567890."
       "0123456789012345678901234567890123456789012345678901234567890."
       "0123456789012345678901234567890123456789012345678901234567890.xn--tda"},
  };
  expect_hosts(std::begin(cases), std::end(cases));
}

TEST(Host, OpaqueHostsOfOtherSchemes) {
  const auto url = parse_url("sc://H%C3%A9\xC3\xA9x!/");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->host_kind(), HostKind::opaque);
  EXPECT_EQ(url->hostname(), "H%C3%A9%C3%A9x!");
  const auto empty = parse_url("sc:///x");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->host_kind(), HostKind::empty);
  EXPECT_EQ(empty->href(), "sc:///x");
}

}  // namespace
}  // namespace vt::platform
