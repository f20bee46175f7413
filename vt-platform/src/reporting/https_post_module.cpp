/*
 * Built as a module of its own, holds the HTTPS client that the POSIX wrapper loads. The client is
 * a cpp-httplib SSLClient, set up from an HttpsTarget to verify the server's certificate, to bound
 * connecting, reading and writing by the target's timeout, and to send the auth header on every
 * request. The exported C function is the module's only entry point; it returns a new client that
 * the caller owns, or null when construction throws.
 */
#include <httplib.h>

#include <atomic>

#include "reporting/envelope.h"
#include "reporting/envelope_client.h"
#include "reporting/https_client_entry.h"

namespace vt::platform {
namespace {

class HttpsEnvelopeClient final : public EnvelopeClient {
 public:
  explicit HttpsEnvelopeClient(const HttpsTarget& target)
      : client_(target.host, target.port), path_(target.path) {
    client_.enable_server_certificate_verification(true);
    if (!target.ca_file.empty())
      client_.set_ca_cert_path(target.ca_file.c_str());
    // The timeout is split into whole seconds plus leftover microseconds, the form the setters
    // take: 2500 ms gives 2 s and 500000 µs.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(target.timeout);
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(target.timeout - seconds);
    client_.set_connection_timeout(seconds.count(), micros.count());
    client_.set_read_timeout(seconds.count(), micros.count());
    client_.set_write_timeout(seconds.count(), micros.count());
    client_.set_default_headers({{"X-Sentry-Auth", target.auth_header}});
  }

  vt::expected<int, std::string> post(std::string_view body) override {
    // stopped_ is atomic because stop() is called from another thread while a post may be running.
    if (stopped_)
      return vt::unexpected(std::string("stopped"));
    auto result = client_.Post(path_, body.data(), body.size(), std::string(ENVELOPE_CONTENT_TYPE));
    if (!result) {
      std::string why = httplib::to_string(result.error());
      // When the request fails, a non-zero verify result from the TLS handshake is added by name
      // beside httplib's own error text.
      if (const long tls = client_.get_openssl_verify_result(); tls != 0)
        why += std::string(" (certificate: ") + X509_verify_cert_error_string(tls) + ")";
      return vt::unexpected(std::move(why));
    }
    // Any status is returned as it is; the caller decides which statuses count as sent.
    return result->status;
  }

  void stop() override {
    stopped_ = true;
    client_.stop();
  }

 private:
  std::atomic<bool> stopped_{false};
  httplib::SSLClient client_;
  std::string path_;
};

}  // namespace
}  // namespace vt::platform

extern "C" __attribute__((visibility("default"))) vt::platform::EnvelopeClient*
vt_make_https_envelope_client(const vt::platform::HttpsTarget& target) {
  // No exception may cross the C entry point, so any exception thrown during construction is
  // turned into a null return.
  try {
    return new vt::platform::HttpsEnvelopeClient(target);
  } catch (...) {
    return nullptr;
  }
}
