/*
 * Implements the Bootstring encoder and decoder with the IDNA parameters below. The encoder copies
 * the basic code points, adds '-' when there were any, then emits, for each larger code point in
 * increasing order, a variable-length integer for its insertion delta. The decoder reverses this,
 * inserting each decoded code point into the basic prefix. Both use threshold() per digit and
 * adapt() after each code point, and both return false on 32-bit overflow instead of wrapping.
 */
#include "url/punycode.h"

#include <cstdint>
#include <limits>

namespace vt::platform::url_detail {
namespace {

constexpr std::uint32_t BASE = 36;
constexpr std::uint32_t T_MIN = 1;
constexpr std::uint32_t T_MAX = 26;
constexpr std::uint32_t SKEW = 38;
constexpr std::uint32_t DAMP = 700;
constexpr std::uint32_t INITIAL_BIAS = 72;
constexpr std::uint32_t INITIAL_N = 128;
constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();

// Damps delta by 700 on the first code point and halves it otherwise, then scales it by the count;
// each division by 35 adds 36. Example: adapt(10, 1, false) makes delta 5 then 10, giving 36 * 10
// / 48 = 7.
std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
  delta = first ? delta / DAMP : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((BASE - T_MIN) * T_MAX) / 2) {
    delta /= BASE - T_MIN;
    k += BASE;
  }
  return k + (BASE - T_MIN + 1) * delta / (delta + SKEW);
}

// 0 to 25 map to 'a' to 'z' and 26 to 35 to '0' to '9', so output is always lower case.
char encode_digit(std::uint32_t d) {
  return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26);
}

// Accepts either case; any other byte gives BASE, which the decoder rejects.
std::uint32_t decode_digit(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<std::uint32_t>(c - '0') + 26;
  if (c >= 'A' && c <= 'Z')
    return static_cast<std::uint32_t>(c - 'A');
  if (c >= 'a' && c <= 'z')
    return static_cast<std::uint32_t>(c - 'a');
  return BASE;
}

// Clamps k - bias to [1, 26]: with bias 72, k = 36 gives 1 and k = 108 gives 26.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias)
    return T_MIN;
  if (k >= bias + T_MAX)
    return T_MAX;
  return k - bias;
}

}  // namespace

bool punycode_encode(std::u32string_view input, std::string& out) {
  std::uint32_t basic = 0;
  for (char32_t c : input) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++basic;
    }
  }
  std::uint32_t handled = basic;
  if (basic > 0)
    out.push_back('-');
  std::uint32_t n = INITIAL_N;
  std::uint32_t delta = 0;
  std::uint32_t bias = INITIAL_BIAS;
  while (handled < input.size()) {
    std::uint32_t m = MAX;
    for (char32_t c : input) {
      if (c >= n && c < m)
        m = c;
    }
    // Rejects the step when (m - n) times the count handled so far would overflow delta.
    if (m - n > (MAX - delta) / (handled + 1))
      return false;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : input) {
      // Each smaller code point bumps delta, and a wrap to zero counts as overflow.
      if (c < n && ++delta == 0)
        return false;
      if (c != n)
        continue;
      std::uint32_t q = delta;
      for (std::uint32_t k = BASE;; k += BASE) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t)
          break;
        out.push_back(encode_digit(t + (q - t) % (BASE - t)));
        q = (q - t) / (BASE - t);
      }
      out.push_back(encode_digit(q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return true;
}

bool punycode_decode(std::string_view input, std::u32string& out) {
  std::u32string decoded;
  const std::size_t last_delimiter = input.rfind('-');
  std::size_t pos = 0;
  // Everything before the last '-' is literal and must be ASCII. A '-' at index 0 alone is not a
  // delimiter; it is read as a digit and rejected.
  if (last_delimiter != std::string_view::npos && last_delimiter > 0) {
    for (std::size_t i = 0; i < last_delimiter; ++i) {
      if (static_cast<unsigned char>(input[i]) >= 0x80)
        return false;
      decoded.push_back(static_cast<char32_t>(input[i]));
    }
    pos = last_delimiter + 1;
  }
  std::uint32_t n = INITIAL_N;
  std::uint32_t i = 0;
  std::uint32_t bias = INITIAL_BIAS;
  while (pos < input.size()) {
    const std::uint32_t old_i = i;
    std::uint32_t w = 1;
    for (std::uint32_t k = BASE;; k += BASE) {
      if (pos >= input.size())
        return false;
      const std::uint32_t digit = decode_digit(input[pos++]);
      if (digit >= BASE || digit > (MAX - i) / w)
        return false;
      i += digit * w;
      const std::uint32_t t = threshold(k, bias);
      if (digit < t)
        break;
      if (w > MAX / (BASE - t))
        return false;
      w *= BASE - t;
    }
    const auto length = static_cast<std::uint32_t>(decoded.size() + 1);
    bias = adapt(i - old_i, length, old_i == 0);
    // i / length advances the code point and i % length is the insertion position. n must stay a
    // non-ASCII scalar value and not a surrogate.
    if (i / length > MAX - n)
      return false;
    n += i / length;
    i %= length;
    if (n < 0x80 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
      return false;
    decoded.insert(decoded.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  // out changes only on success.
  out += decoded;
  return true;
}

}  // namespace vt::platform::url_detail
