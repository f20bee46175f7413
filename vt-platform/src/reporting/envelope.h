// A report as an event envelope of the Sentry protocol, and the DSN that says where it goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "reporting/report_text.h"

namespace vt::platform {

// "https://<public key>@<host>[:port][/path]/<project id>".
struct Dsn {
  std::string text;
  std::string public_key;
  std::string host;
  int port = 443;
  std::string path_prefix;  // "" or "/path"
  std::string project_id;

  // Where envelopes go: "<path prefix>/api/<project>/envelope/".
  std::string envelope_path() const;
  // The X-Sentry-Auth header's value.
  std::string auth_header(std::string_view client) const;
};

// Only https: reports travel over TLS with the server's certificate verified.
vt::expected<Dsn, std::string> parse_dsn(std::string_view text);

// The envelope: a header line (event id, DSN, time sent), an item header and the event.
// The event id is derived from the report's text, so a report sent twice is one event.
std::string make_envelope(const Report& report, std::string_view report_text, const Dsn& dsn,
                          std::int64_t sent_at_unix);

inline constexpr std::string_view ENVELOPE_CONTENT_TYPE = "application/x-sentry-envelope";

}  // namespace vt::platform
