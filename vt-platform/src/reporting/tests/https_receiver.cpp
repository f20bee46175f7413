#include "https_receiver.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace vt::platform::testing {
namespace {

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;

void write_pem(const std::string& path, const std::function<int(FILE*)>& write) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "w"), std::fclose);
  if (!file || write(file.get()) != 1)
    throw std::runtime_error("cannot write " + path);
}

void make_certificate(const std::string& certificate_file, const std::string& key_file) {
  Key key(EVP_EC_gen("P-256"));
  Certificate certificate(X509_new());
  if (!key || !certificate)
    throw std::runtime_error("cannot make a test key");
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(certificate.get(), name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
  for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                   std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate.get(), extension, -1);
    X509_EXTENSION_free(extension);
  }
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
    throw std::runtime_error("cannot sign the test certificate");
  write_pem(certificate_file, [&](FILE* f) { return PEM_write_X509(f, certificate.get()); });
  write_pem(key_file, [&](FILE* f) {
    return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
}

}  // namespace

HttpsReceiver::HttpsReceiver(const std::filesystem::path& dir, int status, bool hang,
                             std::function<void(const ReceivedRequest&)> on_request)
    : certificate_file_((dir / "receiver.crt").string()),
      key_file_((dir / "receiver.key").string()),
      hang_(hang) {
  make_certificate(certificate_file_, key_file_);
  server_ = std::make_unique<httplib::SSLServer>(certificate_file_.c_str(), key_file_.c_str());
  server_->Post(".*", [this, status, on_request = std::move(on_request)](
                          const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    requests_.push_back({request.path, request.body, request.headers});
    if (on_request)
      on_request(requests_.back());
    if (hang_)
      released_.wait(lock, [this] { return stopping_; });
    response.status = status;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0)
    throw std::runtime_error("the receiver cannot listen");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

HttpsReceiver::~HttpsReceiver() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  server_->stop();
  thread_.join();
}

std::vector<ReceivedRequest> HttpsReceiver::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace vt::platform::testing
