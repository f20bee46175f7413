// The host parser and serialiser: domains, IPv4 and IPv6 addresses, opaque hosts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "url/url_error.h"

namespace vt::platform {

// What the host of a URL is; `empty` is the empty host of "file:///" and "foo://".
enum class HostKind : std::uint8_t { domain, ipv4, ipv6, opaque, empty };

}  // namespace vt::platform

namespace vt::platform::url_detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Parses `input` (the raw host text of a URL) and writes the host's serialisation to `out`
// ("[...]" for IPv6). `is_opaque` selects the opaque-host parser of non-special schemes.
vt::expected<HostKind, UrlError> parse_host(std::string_view input, bool is_opaque,
                                            std::string& out);

// Low-level parsers, exposed for tests. `parse_ipv4` fails with "invalid IPv4 address".
vt::expected<std::uint32_t, UrlError> parse_ipv4(std::string_view input);
vt::expected<Ipv6Address, UrlError> parse_ipv6(std::string_view input);
void append_ipv4(std::string& out, std::uint32_t address);
void append_ipv6(std::string& out, const Ipv6Address& address);

// True when the last label of `input` is a number, so that the host must be an IPv4 address.
bool ends_in_a_number(std::string_view input);

}  // namespace vt::platform::url_detail
