// Parses arbitrary bytes as a URL, alone and against a few bases, and requires the serialisation
// to parse back to itself; also round-trips the form-urlencoded parser through its serialiser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"

namespace {

using vt::platform::parse_url;
using vt::platform::Url;

constexpr std::string_view BASES[] = {
    "http://user:pass@example.org:8080/foo/bar?q=1#frag",
    "file:///C:/dir/file",
    "file://host/share/x",
    "non-special://host/a/b",
    "sc:opaque?q#f",
    "vantorine-signin://complete?vt-auth-ia-token=x",
};

void require(bool condition) {
  if (!condition)
    std::abort();
}

// Every getter runs; the serialisation must be a fixed point of the parser.
void check(const Url& url) {
  const std::string href = url.href();
  (void)url.origin();
  (void)url.protocol();
  (void)url.host();
  (void)url.hostname();
  (void)url.port();
  (void)url.search();
  (void)url.hash();
  (void)url.path_segments();
  (void)vt::platform::query_map(url);
  auto again = parse_url(href);
  require(again.has_value());
  require(again->href() == href);
  require(*again == url);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (auto url = parse_url(input))
    check(*url);

  if (size > 0) {
    static const auto bases = [] {
      std::vector<Url> parsed;
      for (std::string_view base : BASES)
        parsed.push_back(*parse_url(base));
      return parsed;
    }();
    const Url& base = bases[data[0] % bases.size()];
    if (auto url = parse_url(input.substr(1), &base))
      check(*url);
  }

  const auto pairs = vt::platform::parse_form_urlencoded(input);
  require(vt::platform::parse_form_urlencoded(vt::platform::serialize_form_urlencoded(pairs)) ==
          pairs);
  return 0;
}
