/*
 * Computes the Url getters that are derived rather than stored. path_segments splits the
 * serialised path, href reassembles every component, and origin, host, port, search and hash
 * format parts for the URL API.
 */
#include "url/url.h"

#include <fmt/format.h>

namespace vt::platform {

std::optional<HostKind> Url::host_kind() const {
  // host_kind_ always has a default, so absence is decided by host_.
  if (!host_)
    return std::nullopt;
  return host_kind_;
}

// path_ is "" or "/seg/seg...", and each round takes the text after one "/" up to the next. For
// example "/a/c/" gives "a" (ending at 2), then "c" (ending at 4), then "" (ending at 5).
std::vector<std::string_view> Url::path_segments() const {
  std::vector<std::string_view> segments;
  if (opaque_path_)
    return segments;
  const std::string_view path = path_;
  std::size_t start = 0;
  while (start < path.size()) {
    const std::size_t next = path.find('/', start + 1);
    const std::size_t end = next == std::string_view::npos ? path.size() : next;
    segments.push_back(path.substr(start + 1, end - start - 1));
    start = end;
  }
  return segments;
}

std::string Url::href() const {
  std::string out;
  out.reserve(scheme_.size() + username_.size() + password_.size() + path_.size() +
              (host_ ? host_->size() : 0) + (query_ ? query_->size() : 0) +
              (fragment_ ? fragment_->size() : 0) + 16);
  out += scheme_;
  out.push_back(':');
  if (host_) {
    out += "//";
    // Userinfo is written only when one of its parts is non-empty. The ":" appears only with a
    // password, so a username alone serialises as "u@".
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out.push_back(':');
        out += password_;
      }
      out.push_back('@');
    }
    out += *host_;
    if (port_)
      fmt::format_to(std::back_inserter(out), ":{}", *port_);
  } else if (!opaque_path_ && path_.size() > 1 && path_[0] == '/' && path_[1] == '/') {
    // Keeps "web+demo:/.//not-a-host/" from reading back with a host.
    out += "/.";
  }
  out += path_;
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  if (fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  return out;
}

std::string Url::origin() const {
  switch (scheme_kind_) {
    case SchemeKind::http:
    case SchemeKind::https:
    case SchemeKind::ws:
    case SchemeKind::wss:
    case SchemeKind::ftp:
      return fmt::format("{}://{}", scheme_, host());
    case SchemeKind::file:
      return "null";
    case SchemeKind::other:
      break;
  }
  if (scheme_ == "blob") {
    auto inner = parse_url(path_);
    if (inner &&
        (inner->scheme_kind_ == SchemeKind::http || inner->scheme_kind_ == SchemeKind::https)) {
      return inner->origin();
    }
  }
  return "null";
}

std::string Url::protocol() const {
  return scheme_ + ":";
}

std::string Url::host() const {
  if (!host_)
    return {};
  if (!port_)
    return *host_;
  return fmt::format("{}:{}", *host_, *port_);
}

std::string Url::hostname() const {
  return host_.value_or(std::string{});
}

std::string Url::port() const {
  return port_ ? fmt::format("{}", *port_) : std::string{};
}

std::string Url::search() const {
  // An empty query reports "" just like an absent one; only query() tells "x?" apart from "x".
  if (!query_ || query_->empty())
    return {};
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty())
    return {};
  return "#" + *fragment_;
}

}  // namespace vt::platform
