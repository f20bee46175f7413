/*
 * Parses URL hosts into their serialisation and kind, and reads and writes IPv4 and IPv6
 * addresses. parse_host sends bracketed input to parse_ipv6 and append_ipv6, and opaque hosts to
 * parse_opaque_host. Every other host is lower-cased, or percent-decoded, UTF-8 repaired and
 * passed through domain_to_ascii, before finish_domain. finish_domain refuses forbidden code
 * points. When ends_in_a_number finds a numeric last label, it reparses the name with parse_ipv4
 * and rewrites out as dotted decimal. Failures come back as a UrlError kind.
 */
#include "url/host.h"

#include <fmt/format.h>

#include "base/utf8.h"
#include "url/idna.h"
#include "url/percent_encoding.h"

namespace vt::platform::url_detail {
namespace {

// Any value at or above 2^32 fails the IPv4 parser, so larger numbers saturate here.
constexpr std::uint64_t IPV4_NUMBER_CAP = std::uint64_t{1} << 40;

constexpr UrlError error(UrlErrorKind kind) {
  return UrlError{kind};
}

constexpr bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

constexpr bool is_forbidden_domain_code_point(unsigned char c) {
  // Domains also refuse C0 controls, "%" and DEL on top of the host set.
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// The IPv4 number parser: decimal, "0x" hexadecimal or "0" octal. An empty number after the
// prefix is zero.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // An empty part, as between the dots of "1..2", is no number.
  if (input.empty())
    return std::nullopt;
  unsigned radix = 10;
  // "0x" is tested before "0", so "0x10" is 16 and "010" is 8; a lone "0" has size 1 and stays
  // decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int digit = hex_value(c);
    // hex_value also accepts a to f, so this check refuses "9" in octal and "a" in decimal.
    if (digit < 0 || static_cast<unsigned>(digit) >= radix)
      return std::nullopt;
    value = value * radix + static_cast<unsigned>(digit);
    // Saturating at 2^40 keeps value * 16 + 15 far below 2^64, so long inputs cannot wrap around.
    if (value > IPV4_NUMBER_CAP)
      value = IPV4_NUMBER_CAP;
  }
  return value;
}

vt::expected<HostKind, UrlError> parse_opaque_host(std::string_view input, std::string& out) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return vt::unexpected(error(UrlErrorKind::invalid_domain_character));
    }
  }
  out.clear();
  append_percent_encoded(out, input, C0_CONTROL_SET);
  // An empty input serialises to nothing and is reported as the empty host.
  return out.empty() ? HostKind::empty : HostKind::opaque;
}

vt::expected<HostKind, UrlError> finish_domain(std::string& out) {
  if (out.empty())
    return vt::unexpected(error(UrlErrorKind::empty_host));
  for (char c : out) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return vt::unexpected(error(UrlErrorKind::invalid_domain_character));
    }
  }
  // "example.com" stays a domain, while "example.1" must parse as IPv4 and so fails.
  if (!ends_in_a_number(out))
    return HostKind::domain;
  auto address = parse_ipv4(out);
  if (!address)
    return vt::unexpected(address.error());
  out.clear();
  append_ipv4(out, *address);
  return HostKind::ipv4;
}

}  // namespace

bool ends_in_a_number(std::string_view input) {
  // One trailing dot is ignored, so "1.2.3.4." counts; "." alone does not.
  if (!input.empty() && input.back() == '.') {
    input.remove_suffix(1);
    if (input.empty())
      return false;
  }
  const std::size_t dot = input.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  if (last.empty())
    return false;
  bool all_digits = true;
  // A plain decimal label counts without parsing; otherwise "0x1f" counts through
  // parse_ipv4_number, while "0x1g" or "abc" does not.
  for (char c : last)
    all_digits = all_digits && is_ascii_digit(c);
  if (all_digits)
    return true;
  return parse_ipv4_number(last).has_value();
}

vt::expected<std::uint32_t, UrlError> parse_ipv4(std::string_view input) {
  const auto failure = vt::unexpected(error(UrlErrorKind::invalid_ipv4_address));
  if (!input.empty() && input.back() == '.')
    input.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  while (true) {
    const std::size_t dot = input.find('.');
    const std::string_view part = input.substr(0, dot);
    // A fifth part fails, as in "1.2.3.4.5".
    if (count == numbers.size())
      return failure;
    auto number = parse_ipv4_number(part);
    if (!number)
      return failure;
    numbers[count++] = *number;
    if (dot == std::string_view::npos)
      break;
    input.remove_prefix(dot + 1);
  }
  // Every part but the last must fit one byte.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255)
      return failure;
  }
  const std::uint64_t last = numbers[count - 1];
  // The last part fills the remaining 5 - count bytes: "1.2" has count 2, so the last part must be
  // below 2^24, and the result is 0x01000002, or 1.0.0.2.
  if (last >= (std::uint64_t{1} << (8 * (5 - count))))
    return failure;
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i)
    address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

vt::expected<Ipv6Address, UrlError> parse_ipv6(std::string_view input) {
  const auto failure = vt::unexpected(error(UrlErrorKind::invalid_ipv6_address));
  Ipv6Address address{};
  std::size_t piece = 0;
  // compress is the piece index at which "::" stood.
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  const auto at_end = [&] { return p >= input.size(); };

  // A leading "::" starts compression, while a single leading ":" fails.
  if (at(p) == ':') {
    if (at(p + 1) != ':')
      return failure;
    p += 2;
    compress = ++piece;
  }
  while (!at_end()) {
    if (piece == 8)
      return failure;
    // A second "::" fails; the first colon of a later "::" was consumed after the previous piece.
    if (input[p] == ':') {
      if (compress)
        return failure;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits are read; a fifth digit is neither "." nor ":" and fails below.
    while (length < 4 && !at_end() && is_ascii_hex_digit(input[p])) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
      ++p;
      ++length;
    }
    if (!at_end() && input[p] == '.') {
      if (length == 0)
        return failure;
      // Rewinds over the digits to reread them as decimal; the embedded IPv4 needs two free
      // pieces, so it can start no later than piece 6.
      p -= length;
      if (piece > 6)
        return failure;
      int numbers_seen = 0;
      while (!at_end()) {
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return failure;
          }
        }
        if (at_end() || !is_ascii_digit(input[p]))
          return failure;
        int ipv4_piece = -1;
        while (!at_end() && is_ascii_digit(input[p])) {
          const int number = input[p] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return failure;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255)
            return failure;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4)
          ++piece;
      }
      if (numbers_seen != 4)
        return failure;
      break;
    }
    if (!at_end() && input[p] == ':') {
      ++p;
      // A trailing single ":", as in "1:", fails.
      if (at_end())
        return failure;
    } else if (!at_end()) {
      return failure;
    }
    address[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces read after "::" to the end: "1::2" reads [1, 2] with compress 1, then swaps
    // address[7] with address[1].
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return failure;
  }
  return address;
}

void append_ipv4(std::string& out, std::uint32_t address) {
  fmt::format_to(std::back_inserter(out), "{}.{}.{}.{}", address >> 24, (address >> 16) & 0xFF,
                 (address >> 8) & 0xFF, address & 0xFF);
}

void append_ipv6(std::string& out, const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // best starts at 1, so a lone zero is never compressed; the strict ">" keeps the first of equal
  // runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t run = 0;
    while (i + run < 8 && address[i + run] == 0)
      ++run;
    if (run > best) {
      best = run;
      compress = i;
    }
    i += run == 0 ? 1 : run;
  }
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0)
      continue;
    ignore_zero = false;
    if (compress == i) {
      // Only at index 0 are both colons written; elsewhere the ":" after the previous piece is the
      // first. "1::" comes out as "1::".
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    fmt::format_to(std::back_inserter(out), "{:x}", address[i]);
    if (i != 7)
      out.push_back(':');
  }
}

vt::expected<HostKind, UrlError> parse_host(std::string_view input, bool is_opaque,
                                            std::string& out) {
  if (!input.empty() && input.front() == '[') {
    // Example: "[0:0::1]" parses to seven zeros and a 1 and is written back as "[::1]".
    if (input.back() != ']' || input.size() < 2) {
      return vt::unexpected(error(UrlErrorKind::invalid_ipv6_address));
    }
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address)
      return vt::unexpected(address.error());
    out.clear();
    out.push_back('[');
    append_ipv6(out, *address);
    out.push_back(']');
    return HostKind::ipv6;
  }
  // Opaque hosts skip domain processing and IPv4 detection entirely.
  if (is_opaque)
    return parse_opaque_host(input, out);

  out.clear();
  // Without "%" or non-ASCII bytes, no decoding or IDNA step is needed.
  if (input.find('%') == std::string_view::npos && !has_non_ascii(input)) {
    // The common case: an ASCII domain needs nothing but lower-casing.
    out.resize(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
      out[i] = ascii_lower(input[i]);
    return finish_domain(out);
  }
  std::string decoded;
  // Percent-escapes are decoded first, so "%41" takes part in the IDNA mapping as "A".
  append_percent_decoded(decoded, input);
  std::string domain;
  vt::utf8::append_repaired(domain, decoded);
  if (!domain_to_ascii(domain, out)) {
    return vt::unexpected(error(UrlErrorKind::invalid_international_domain_name));
  }
  return finish_domain(out);
}

}  // namespace vt::platform::url_detail
