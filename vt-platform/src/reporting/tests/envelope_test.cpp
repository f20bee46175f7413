#include "reporting/envelope.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

namespace vt::platform {
namespace {

TEST(Envelope, DsnNamesKeyHostAndProject) {
  struct Case {
    const char* text;
    const char* error;  // empty: parses
    const char* host;
    int port;
    const char* path;  // the envelope path
  };
  const std::vector<Case> cases = {
      {"https://abc@o1.ingest.example.com/42", "", "o1.ingest.example.com", 443,
       "/api/42/envelope/"},
      {"https://abc:secret@127.0.0.1:8443/relay/7", "", "127.0.0.1", 8443,
       "/relay/api/7/envelope/"},
      {"http://abc@example.com/42", "the reporting endpoint must be an https:// DSN"},
      {"https://example.com/42", "the reporting endpoint has no key (https://KEY@HOST/ID)"},
      {"https://abc@example.com", "the reporting endpoint has no project id"},
      {"https://abc@example.com:99999/4", "the reporting endpoint's port is not a port"},
      {"https://a b@example.com/4", "the reporting endpoint's key is not a plain token"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto dsn = parse_dsn(c.text);
    if (*c.error != '\0') {
      ASSERT_FALSE(dsn);
      EXPECT_EQ(dsn.error(), c.error);
      continue;
    }
    ASSERT_TRUE(dsn) << dsn.error();
    EXPECT_EQ(dsn->public_key, "abc");
    EXPECT_EQ(dsn->host, c.host);
    EXPECT_EQ(dsn->port, c.port);
    EXPECT_EQ(dsn->envelope_path(), c.path);
  }
}

TEST(Envelope, TheSameReportIsTheSameEvent) {
  Report report;
  report.release = "vt-cef@1";
  report.message = "lock order violated";
  const Dsn dsn = parse_dsn("https://k@h/1").value();
  const auto event_id = [&](std::string_view text, std::int64_t sent_at) {
    const std::string envelope = make_envelope(report, text, dsn, sent_at);
    return nlohmann::json::parse(envelope.substr(0, envelope.find('\n')))["event_id"];
  };
  EXPECT_EQ(event_id("text", 100), event_id("text", 200));
  EXPECT_NE(event_id("text", 100), event_id("other", 100));
}

}  // namespace
}  // namespace vt::platform
