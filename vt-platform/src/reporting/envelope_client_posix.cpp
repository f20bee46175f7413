/*
 * On POSIX, wraps the HTTPS client module so that it is loaded from beside the executable only on
 * the first post; every post is then forwarded to the client the module made. make_envelope_client
 * captures the host, port, envelope path, auth header, CA file and timeout in an HttpsTarget up
 * front. A mutex guards the lazily made client and the stopped flag. A stop() from another thread
 * therefore sees either no client yet, and refuses later posts, or the client in use, which it
 * stops.
 */
#include <filesystem>
#include <mutex>

#include "base/module_entry.h"
#include "reporting/envelope_client.h"
#include "reporting/https_client_entry.h"

namespace vt::platform {
namespace {

vt::expected<std::filesystem::path, std::string> https_client_module_path() {
  std::error_code ec;
  // /proc/self/exe resolves to the running executable, so the module is looked for next to the
  // real binary even when the program was started through a symlink.
  const auto executable = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec)
    return vt::unexpected("cannot find this program's directory: " + ec.message());
  return executable.parent_path() / HTTPS_CLIENT_MODULE;
}

// The module beside this executable, loaded on the first post and kept.
vt::expected<MakeHttpsClientEntry, std::string> make_https_client_entry() {
  // The function-local static is constructed once per process, on the first call, and reused by
  // every post after that.
  static vt::ModuleEntry module(&https_client_module_path, MAKE_HTTPS_CLIENT_ENTRY, "HTTPS client");
  auto entry = module.get();
  if (!entry)
    return vt::unexpected(std::move(entry).error());
  return reinterpret_cast<MakeHttpsClientEntry>(*entry);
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
      // A failed load, or a null from the module's entry, leaves client_ empty, so the next post
      // tries again.
      if (!client_) {
        const auto make = make_https_client_entry();
        if (!make)
          return vt::unexpected(make.error());
        client_.reset((*make)(target_));
        if (!client_)
          return vt::unexpected(std::string("cannot make the HTTPS client"));
      }
      client = client_.get();
    }
    // The post runs outside the lock, so stop() can take it and call the inner client's stop() to
    // cut this post while it is under way.
    return client->post(body);
  }

  void stop() override {
    const std::lock_guard lock(mutex_);
    // stopped_ is set under the same lock that guards creating the client, so a post that has not
    // yet made its client refuses, and a made one is stopped.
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
