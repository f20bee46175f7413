// cef_request_t: URL, method, referrer and an ordered header list. Safe on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "include/capi/cef_request_capi.h"

#include "object.h"

namespace vt::standin {

using Headers = std::vector<std::pair<std::string, std::string>>;

class Request final : public Object {
 public:
  static constexpr std::string_view kKind = "cef_request_t";

  Request(std::string url, std::string method = "GET",
          cef_resource_type_t resource_type = RT_MAIN_FRAME);

  cef_request_t* c() { return &c_; }

  std::string url() const;
  std::string method() const;
  Headers headers() const;
  std::optional<std::string> header(std::string_view name) const;
  cef_resource_type_t resource_type() const { return resource_type_; }
  std::uint64_t identifier() const { return identifier_; }

  void set_header(std::string name, std::string value, bool overwrite);
  void set_referrer(std::string referrer);
  // Gives the request its identifier (it is being sent).
  void mark_sent();
  // Requests the host may no longer change (e.g. after on_before_resource_load).
  void set_read_only() { read_only_.store(true); }

 private:
  struct Slots;
  ~Request() override = default;
  bool writable();

  cef_request_t c_{};
  const cef_resource_type_t resource_type_;
  std::atomic<bool> read_only_{false};
  std::atomic<std::uint64_t> identifier_{0};
  mutable std::mutex mutex_;
  std::string url_;
  std::string method_;
  std::string referrer_;
  Headers headers_;
};

}  // namespace vt::standin
