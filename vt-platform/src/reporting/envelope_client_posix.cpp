#include <dlfcn.h>

#include <filesystem>
#include <mutex>

#include "reporting/envelope_client.h"
#include "reporting/https_client_entry.h"

namespace vt::platform {
namespace {

// The module beside this executable, loaded once and kept; null with `error` set when it
// cannot be.
MakeHttpsClientEntry make_https_client_entry(std::string& error) {
  static std::once_flag once;
  static MakeHttpsClientEntry entry = nullptr;
  static std::string load_error;
  std::call_once(once, [] {
    std::error_code ec;
    const auto executable = std::filesystem::canonical("/proc/self/exe", ec);
    if (ec) {
      load_error = "cannot find this program's directory: " + ec.message();
      return;
    }
    const auto path = executable.parent_path() / HTTPS_CLIENT_MODULE;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      load_error = std::string("cannot load the HTTPS client: ") + dlerror();
      return;
    }
    entry = reinterpret_cast<MakeHttpsClientEntry>(dlsym(module, MAKE_HTTPS_CLIENT_ENTRY));
    if (entry == nullptr)
      load_error = std::string("the HTTPS client module has no ") + MAKE_HTTPS_CLIENT_ENTRY;
  });
  if (entry == nullptr)
    error = load_error;
  return entry;
}

// Loads the HTTPS client on its first post; stop() before that refuses every post.
class LazyEnvelopeClient final : public EnvelopeClient {
 public:
  explicit LazyEnvelopeClient(HttpsTarget target) : target_(std::move(target)) {}

  vt::expected<int, std::string> post(std::string_view body) override {
    EnvelopeClient* client = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (stopped_)
        return vt::unexpected(std::string("stopped"));
      if (!client_) {
        std::string error;
        const MakeHttpsClientEntry make = make_https_client_entry(error);
        if (make == nullptr)
          return vt::unexpected(std::move(error));
        client_.reset(make(target_));
        if (!client_)
          return vt::unexpected(std::string("cannot make the HTTPS client"));
      }
      client = client_.get();
    }
    return client->post(body);
  }

  void stop() override {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    if (client_)
      client_->stop();
  }

 private:
  const HttpsTarget target_;
  std::mutex mutex_;
  bool stopped_ = false;
  std::unique_ptr<EnvelopeClient> client_;
};

}  // namespace

std::unique_ptr<EnvelopeClient> make_envelope_client(const Dsn& dsn, const std::string& ca_file,
                                                     std::chrono::milliseconds timeout) {
  HttpsTarget target;
  target.host = dsn.host;
  target.port = dsn.port;
  target.path = dsn.envelope_path();
  target.auth_header = dsn.auth_header("vt-cef/" VT_PRODUCT_VERSION);
  target.ca_file = ca_file;
  target.timeout = timeout;
  return std::make_unique<LazyEnvelopeClient>(std::move(target));
}

}  // namespace vt::platform
