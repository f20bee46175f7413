// The POSIX report sender's HTTPS client lives in a module of its own
// (libvt_envelope_https.so, beside the executable), loaded when the first report is sent: its
// HTTP library initialises TLS as it is loaded, which a sign-in that sends nothing should not
// pay for. Both sides are built together, so the entry point passes C++ types.
#pragma once

#include <chrono>
#include <string>

namespace vt::platform {

class EnvelopeClient;

struct HttpsTarget {
  std::string host;
  int port = 443;
  std::string path;
  std::string auth_header;  // X-Sentry-Auth
  std::string ca_file;      // empty: the system's certificates
  std::chrono::milliseconds timeout{};
};

// The module's one export: a new client the caller owns (null when it cannot make one).
using MakeHttpsClientEntry = EnvelopeClient* (*)(const HttpsTarget& target);

inline constexpr const char* HTTPS_CLIENT_MODULE = "libvt_envelope_https.so";
inline constexpr const char* MAKE_HTTPS_CLIENT_ENTRY = "vt_make_https_envelope_client";

}  // namespace vt::platform
