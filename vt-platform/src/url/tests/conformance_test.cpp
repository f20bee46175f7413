// Every case of the web-platform-tests URL vectors: parse and compare failure or each component.
// Cases that fail only because libidn2's IDNA differs from UTS #46 as the URL Standard sets it
// up are listed in KNOWN_IDNA_DIFFERENCES (also in README.md); any other mismatch, and any listed
// case that starts passing, fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "url/url.h"

namespace vt::platform {
namespace {

using nlohmann::json;

// Inputs (toascii.json) whose expected result libidn2 cannot give; the reason is in README.md.
const std::set<std::string> KNOWN_IDNA_DIFFERENCES = {
    // A-label longer than 63 bytes: libidn2 always checks DNS label length.
    "x01234567890123456789012345678901234567890123456789012345678901\u2020",
    // Code points whose UTS #46 status changed after libidn2's tables: now ignored or mapped,
    // there still disallowed.
    "look\u180Eout.net",
    "look\u206Bout.net",
    "\u04C0.com",
    "\U0002F868.com",
    "\u2183.com",
};

// urltestdata.json inputs that fail for the same reasons: none at present.
const std::set<std::string> KNOWN_URL_IDNA_DIFFERENCES = {};

std::string data_path(const char* file) {
  const char* root = std::getenv("VT_SOURCE_DIR");
  return std::string(root != nullptr ? root : VT_URL_SOURCE_DIR) +
         "/vt-platform/src/url/tests/data/wpt-url/" + file;
}

json load(const char* file) {
  std::ifstream in(data_path(file));
  EXPECT_TRUE(in.good()) << "cannot read " << data_path(file);
  return json::parse(in);
}

struct Tally {
  int passed = 0;
  int known = 0;
  std::vector<std::string> unexpected;
  std::vector<std::string> stale;

  void record(const std::string& input, const std::string& mismatch,
              const std::set<std::string>& known_differences) {
    const bool listed = known_differences.contains(input);
    if (mismatch.empty()) {
      ++passed;
      if (listed)
        stale.push_back(input);
    } else if (listed) {
      ++known;
    } else {
      unexpected.push_back(json(input).dump() + ": " + mismatch);
    }
  }

  void report(const char* name, std::size_t total) const {
    std::printf("%s: %d of %zu cases pass, %d known IDNA differences\n", name, passed, total,
                known);
    for (const auto& line : unexpected)
      ADD_FAILURE() << name << " " << line;
    for (const auto& line : stale) {
      ADD_FAILURE() << name << " listed as a known difference but passes: " << json(line).dump();
    }
  }
};

// The components the URL API exposes, compared with the expectation's keys.
std::string compare_components(const Url& url, const json& expected) {
  std::string mismatch;
  const auto check = [&](const char* key, const std::string& actual) {
    if (!expected.contains(key))
      return;
    const auto want = expected[key].get<std::string>();
    if (want != actual) {
      mismatch +=
          std::string(key) + "=" + json(actual).dump() + " (want " + json(want).dump() + ") ";
    }
  };
  check("href", url.href());
  check("origin", url.origin());
  check("protocol", url.protocol());
  check("username", std::string(url.username()));
  check("password", std::string(url.password()));
  check("host", url.host());
  check("hostname", url.hostname());
  check("port", url.port());
  check("pathname", std::string(url.pathname()));
  check("search", url.search());
  check("hash", url.hash());
  if (expected.contains("searchParams")) {
    check("searchParams",
          serialize_form_urlencoded(parse_form_urlencoded(url.query().value_or(std::string{}))));
  }
  return mismatch;
}

TEST(UrlConformance, UrlTestData) {
  const json cases = load("urltestdata.json");
  Tally tally;
  std::size_t total = 0;
  for (const auto& entry : cases) {
    if (entry.is_string())
      continue;  // comments
    ++total;
    const auto input = entry["input"].get<std::string>();
    std::optional<Url> base;
    if (entry.contains("base") && !entry["base"].is_null()) {
      auto parsed_base = parse_url(entry["base"].get<std::string>());
      if (!parsed_base) {
        tally.record(input, "base does not parse: " + std::string(parsed_base.error().message()),
                     KNOWN_URL_IDNA_DIFFERENCES);
        continue;
      }
      base = std::move(*parsed_base);
    }
    const auto url = parse_url(input, base ? &*base : nullptr);
    std::string mismatch;
    if (entry.value("failure", false)) {
      if (url)
        mismatch = "parsed as " + json(url->href()).dump() + ", want failure";
    } else if (!url) {
      mismatch = "failed with \"" + std::string(url.error().message()) + "\"";
    } else {
      mismatch = compare_components(*url, entry);
      if (mismatch.empty()) {
        // The serialisation must read back as itself.
        auto again = parse_url(url->href());
        if (!again || again->href() != url->href())
          mismatch = "href does not re-parse to itself";
      }
    }
    tally.record(input, mismatch, KNOWN_URL_IDNA_DIFFERENCES);
  }
  tally.report("urltestdata.json", total);
}

TEST(UrlConformance, ToAscii) {
  const json cases = load("toascii.json");
  Tally tally;
  std::size_t total = 0;
  for (const auto& entry : cases) {
    if (entry.is_string())
      continue;
    ++total;
    const auto input = entry["input"].get<std::string>();
    const auto url = parse_url("https://" + input + "/x");
    std::string mismatch;
    if (entry["output"].is_null()) {
      if (url)
        mismatch = "host " + json(url->hostname()).dump() + ", want failure";
    } else {
      const auto want = entry["output"].get<std::string>();
      if (!url) {
        mismatch = "failed with \"" + std::string(url.error().message()) + "\"";
      } else if (url->host() != want || url->hostname() != want || url->pathname() != "/x") {
        mismatch = "host " + json(url->host()).dump() + ", want " + json(want).dump();
      }
    }
    tally.record(input, mismatch, KNOWN_IDNA_DIFFERENCES);
  }
  tally.report("toascii.json", total);
}

TEST(UrlConformance, PercentEncoding) {
  const json cases = load("percent-encoding.json");
  Tally tally;
  std::size_t total = 0;
  for (const auto& entry : cases) {
    if (entry.is_string())
      continue;
    ++total;
    const auto input = entry["input"].get<std::string>();
    const auto want = entry["output"]["utf-8"].get<std::string>();
    const auto url = parse_url("https://doesnotmatter.invalid/?" + input + "#" + input);
    std::string mismatch;
    if (!url) {
      mismatch = "failed with \"" + std::string(url.error().message()) + "\"";
    } else if (url->search() != "?" + want || url->hash() != "#" + want) {
      mismatch = "search " + json(url->search()).dump() + " hash " + json(url->hash()).dump();
    }
    tally.record(input, mismatch, {});
  }
  tally.report("percent-encoding.json", total);
}

}  // namespace
}  // namespace vt::platform
