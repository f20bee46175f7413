/*
 * Maps each UrlErrorKind to the fixed lower-case text that parse failures report.
 */
#include "url/url_error.h"

namespace vt::platform {

std::string_view UrlError::message() const {
  switch (kind) {
    case UrlErrorKind::relative_url_without_base:
      return "relative URL without a base";
    case UrlErrorKind::relative_url_with_opaque_path_base:
      return "relative URL with a cannot-be-a-base base";
    case UrlErrorKind::empty_host:
      return "empty host";
    case UrlErrorKind::invalid_port:
      return "invalid port number";
    case UrlErrorKind::invalid_ipv4_address:
      return "invalid IPv4 address";
    case UrlErrorKind::invalid_ipv6_address:
      return "invalid IPv6 address";
    case UrlErrorKind::invalid_domain_character:
      return "invalid domain character";
    case UrlErrorKind::invalid_international_domain_name:
      return "invalid international domain name";
  }
  // Reached only for a value outside the listed enumerators, since every listed kind returns
  // inside the switch.
  return "invalid URL";
}

}  // namespace vt::platform
