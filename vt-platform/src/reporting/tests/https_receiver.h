// A local HTTPS server on loopback with a certificate made for the test, standing in for the
// error-reporting service: it records every request it gets.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vt::platform::testing {

struct ReceivedRequest {
  std::string path;
  std::string body;
  httplib::Headers headers;
};

class HttpsReceiver {
 public:
  // Writes a self-signed certificate for 127.0.0.1 (and its key) into `dir`, then serves.
  // `status`: what every request is answered with; `hang`: never answer; `on_request`: told of
  // each request as it comes in.
  explicit HttpsReceiver(const std::filesystem::path& dir, int status = 200, bool hang = false,
                         std::function<void(const ReceivedRequest&)> on_request = {});
  ~HttpsReceiver();
  HttpsReceiver(const HttpsReceiver&) = delete;
  HttpsReceiver& operator=(const HttpsReceiver&) = delete;

  int port() const { return port_; }
  const std::string& certificate_file() const { return certificate_file_; }
  std::vector<ReceivedRequest> requests() const;

 private:
  std::string certificate_file_;
  std::string key_file_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  bool hang_;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::vector<ReceivedRequest> requests_;
};

}  // namespace vt::platform::testing
