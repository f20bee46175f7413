// Parsing the sign-in completion URL, as the token check does once per completion request.
#include <benchmark/benchmark.h>

#include <string>

#include "url/url.h"

namespace {

// About 200 bytes with a few query pairs, shaped like what the sign-in page navigates to.
const std::string COMPLETION_URL =
    "vantorine-signin://complete?vt-auth-ia-token="
    "eyJhbGciOiJFUzI1NiIsImtpZCI6IjIwMjUtMDEifQ.eyJzdWIiOiJ1c2VyQGV4YW1wbGUub3JnIiwibm9uY2UiOiJx"
    "cjd0In0.c2lnbmF0dXJl&state=8f14e45fceea167a5a36dedd4bea2543&session_state=ab%2Bcd+ef";

// The redirect_uri value is percent-encoded, so parsing meets escapes in the query as well as
// plain pairs.
const std::string SIGN_IN_URL =
    "https://signin.example.org/oauth2/v2/authorize?client_id=vt-wcp&redirect_uri=vantorine-"
    "signin%3A%2F%2Fcomplete&response_type=code&scope=openid%20profile&login_hint=user%40example."
    "org";

void BM_ParseCompletionUrl(benchmark::State& state) {
  for (auto _ : state) {
    auto url = vt::platform::parse_url(COMPLETION_URL);
    benchmark::DoNotOptimize(url);
  }
  // Throughput is iterations × the string's length, giving bytes per second of input parsed.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * COMPLETION_URL.size()));
}
BENCHMARK(BM_ParseCompletionUrl);

// Parse plus the query decoding and token lookup of the completion.
void BM_CompletionToken(benchmark::State& state) {
  for (auto _ : state) {
    auto url = vt::platform::parse_url(COMPLETION_URL);
    // The dereference assumes the parse succeeded. The token is found through the decoded query
    // map rather than by scanning the raw string.
    auto map = vt::platform::query_map(*url);
    auto token = map.find("vt-auth-ia-token");
    benchmark::DoNotOptimize(token);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * COMPLETION_URL.size()));
}
BENCHMARK(BM_CompletionToken);

void BM_ParseSignInUrl(benchmark::State& state) {
  for (auto _ : state) {
    auto url = vt::platform::parse_url(SIGN_IN_URL);
    benchmark::DoNotOptimize(url);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * SIGN_IN_URL.size()));
}
BENCHMARK(BM_ParseSignInUrl);

void BM_Href(benchmark::State& state) {
  // Parsed once outside the loop, so only href serialisation is timed. No byte count is set here.
  const auto url = vt::platform::parse_url(COMPLETION_URL).value();
  for (auto _ : state) {
    auto href = url.href();
    benchmark::DoNotOptimize(href);
  }
}
BENCHMARK(BM_Href);

void BM_ParseInternationalDomain(benchmark::State& state) {
  // The literal is split after the escape because a \x escape consumes every following hex digit,
  // and "c" is a hex digit.
  const std::string input =
      "https://b\xC3\xBC"
      "cher.example/\xE2\x99\xA5?q=1";
  for (auto _ : state) {
    auto url = vt::platform::parse_url(input);
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_ParseInternationalDomain);

}  // namespace
