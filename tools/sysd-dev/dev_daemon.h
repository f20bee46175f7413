// The development daemon's state: sign-in sessions opened by InteractiveAuthAsync, the one-time
// tokens the page hands out, and the answers to both gRPC methods. Thread-safe: the gRPC server
// and the HTTP server call in from their own threads.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "grpc/testing/grpc_daemon.h"
#include "options.h"

namespace vt::sysd_dev {

inline constexpr const char* HEADER_TOKEN_HEADER = "X-Vantorine-Platform-Auth-DTH";
inline constexpr const char* COMPLETION_PREFIX = "vantorine-signin://complete?vt-auth-ia-token=";

// A map that forgets its oldest entries beyond `limit` insertions.
template <typename Value>
class Recent {
 public:
  explicit Recent(std::size_t limit) : limit_(limit) {}

  void insert(const std::string& key, Value value) {
    if (!entries_.insert_or_assign(key, std::move(value)).second)
      return;
    order_.push_back(key);
    if (order_.size() > limit_) {
      entries_.erase(order_.front());
      order_.pop_front();
    }
  }
  const std::map<std::string, Value>& entries() const { return entries_; }
  // The entry under `key`, removed.
  std::optional<Value> take(const std::string& key) {
    auto node = entries_.extract(key);
    if (node.empty())
      return std::nullopt;
    return std::move(node.mapped());
  }

 private:
  std::size_t limit_;
  std::map<std::string, Value> entries_;
  std::deque<std::string> order_;  // keys in insertion order; taken ones stay until they age out
};

class DevDaemon {
 public:
  explicit DevDaemon(Options options)
      : options_(std::move(options)),
        sessions_(options_.remembered_sign_ins),
        one_time_tokens_(options_.remembered_sign_ins) {}

  // Set once the page listens: "http://127.0.0.1:PORT".
  void set_page_origin(std::string origin) { page_origin_ = std::move(origin); }
  const std::string& page_origin() const { return page_origin_; }

  vt::platform::testing::Answer handle(const vt::platform::testing::ReceivedCall& call);

  struct Session {
    std::string header_token;
    std::optional<std::string> login_hint;
  };
  // The session `id` if `header_token` is its header token.
  std::optional<Session> authorised_session(const std::string& id,
                                            const std::string& header_token) const;
  // True when `header_token` is the header token of any session.
  bool known_header_token(const std::string& header_token) const;
  // A fresh one-time token that TokenAuth will accept once, for `user`.
  std::string issue_one_time_token(const std::string& session_id, const std::string& user);

  const Options& options() const { return options_; }

 private:
  std::optional<vt::platform::testing::Answer> scripted_failure(bool interactive) const;
  vt::platform::testing::Answer interactive_auth(const std::string& body);
  vt::platform::testing::Answer token_auth(const std::string& body);

  Options options_;
  std::string page_origin_;
  mutable std::mutex mutex_;
  Recent<Session> sessions_;
  struct Grant {
    std::string session_id;
    std::string user;
  };
  Recent<Grant> one_time_tokens_;
};

// 32 random bytes as hex.
std::string random_token();

}  // namespace vt::sysd_dev
