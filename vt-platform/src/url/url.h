// URLs as the WHATWG URL Standard defines them: the parsed record, its serialisation and the
// getters of the standard's URL API, and the application/x-www-form-urlencoded parser.
//
// Input is UTF-8. Byte sequences that are not UTF-8 stand for U+FFFD, as they would after the
// decoding that turns bytes into the standard's strings. Domains of special schemes go through
// libidn2; README.md lists where that differs from the standard's UTS #46 processing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"
#include "url/host.h"
#include "url/url_error.h"

namespace vt::platform {

namespace url_detail {
class UrlParser;
}

// Which scheme a URL has, when the scheme is one of the standard's special schemes.
enum class SchemeKind : std::uint8_t { http, https, ws, wss, ftp, file, other };

// A parsed URL: a value type, cheap to move. Every string is the component's serialised,
// percent-encoded form.
class Url {
 public:
  // Components of the URL record.
  std::string_view scheme() const { return scheme_; }
  SchemeKind scheme_kind() const { return scheme_kind_; }
  bool is_special() const { return scheme_kind_ != SchemeKind::other; }
  std::string_view username() const { return username_; }
  std::string_view password() const { return password_; }
  // The serialised host ("[::1]" for IPv6); absent for URLs without a host ("mailto:x").
  const std::optional<std::string>& host_component() const { return host_; }
  std::optional<HostKind> host_kind() const;
  std::optional<std::uint16_t> port_number() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }
  // The path segments of a URL without an opaque path.
  std::vector<std::string_view> path_segments() const;
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  // The standard's URL API getters.
  std::string href() const;
  std::string origin() const;
  std::string protocol() const;
  std::string host() const;
  std::string hostname() const;
  std::string port() const;
  std::string_view pathname() const { return path_; }
  std::string search() const;
  std::string hash() const;

  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class url_detail::UrlParser;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  // List paths are kept serialised: "" is the empty list, each segment adds "/" and its text.
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::optional<std::uint16_t> port_;
  SchemeKind scheme_kind_ = SchemeKind::other;
  HostKind host_kind_ = HostKind::empty;
  bool opaque_path_ = false;
};

// The basic URL parser. Without `base`, `input` must be an absolute URL.
vt::expected<Url, UrlError> parse_url(std::string_view input, const Url* base = nullptr);

// The application/x-www-form-urlencoded parser: "&"-separated pairs, the first "=" splitting
// name and value, "+" read as a space, percent escapes decoded, ill-formed UTF-8 as U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view bytes);

// The application/x-www-form-urlencoded serialiser (spaces as "+"), the inverse of the parser.
std::string serialize_form_urlencoded(
    const std::vector<std::pair<std::string, std::string>>& pairs);

// The query of a parsed URL decoded as application/x-www-form-urlencoded, as name -> value where
// a later value replaces an earlier one (no query: empty map).
std::map<std::string, std::string> query_map(const Url& url);

}  // namespace vt::platform
