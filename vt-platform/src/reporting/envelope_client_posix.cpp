#include <httplib.h>

#include <atomic>

#include "reporting/envelope_client.h"

namespace vt::platform {
namespace {

class HttpsEnvelopeClient final : public EnvelopeClient {
 public:
  HttpsEnvelopeClient(const Dsn& dsn, const std::string& ca_file, std::chrono::milliseconds timeout)
      : client_(dsn.host, dsn.port), path_(dsn.envelope_path()) {
    client_.enable_server_certificate_verification(true);
    if (!ca_file.empty())
      client_.set_ca_cert_path(ca_file.c_str());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout - seconds);
    client_.set_connection_timeout(seconds.count(), micros.count());
    client_.set_read_timeout(seconds.count(), micros.count());
    client_.set_write_timeout(seconds.count(), micros.count());
    client_.set_default_headers({{"X-Sentry-Auth", dsn.auth_header("vt-cef/" VT_PRODUCT_VERSION)}});
  }

  vt::expected<int, std::string> post(std::string_view body) override {
    if (stopped_)
      return vt::unexpected(std::string("stopped"));
    auto result = client_.Post(path_, body.data(), body.size(), std::string(ENVELOPE_CONTENT_TYPE));
    if (!result) {
      std::string why = httplib::to_string(result.error());
      if (const long tls = client_.get_openssl_verify_result(); tls != 0)
        why += std::string(" (certificate: ") + X509_verify_cert_error_string(tls) + ")";
      return vt::unexpected(std::move(why));
    }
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

std::unique_ptr<EnvelopeClient> make_envelope_client(const Dsn& dsn, const std::string& ca_file,
                                                     std::chrono::milliseconds timeout) {
  return std::make_unique<HttpsEnvelopeClient>(dsn, ca_file, timeout);
}

}  // namespace vt::platform
