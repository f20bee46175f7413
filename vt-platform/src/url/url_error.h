// Why a text is not a URL: one kind per failure of the URL Standard's parsers.
#pragma once

#include <cstdint>
#include <string_view>

namespace vt::platform {

enum class UrlErrorKind : std::uint8_t {
  relative_url_without_base,
  relative_url_with_opaque_path_base,
  empty_host,
  invalid_port,
  invalid_ipv4_address,
  invalid_ipv6_address,
  invalid_domain_character,
  invalid_international_domain_name,
};

struct UrlError {
  UrlErrorKind kind;

  // Lower-case display text, e.g. "invalid port number".
  std::string_view message() const;

  friend bool operator==(const UrlError&, const UrlError&) = default;
};

}  // namespace vt::platform
