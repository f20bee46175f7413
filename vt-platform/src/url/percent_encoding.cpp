/*
 * Implements UTF-8 percent-encoding: bytes outside the set are copied in runs, ASCII bytes in the
 * set become %XX with upper-case hex, and non-ASCII sequences are validated as UTF-8 before being
 * encoded.
 */
#include "url/percent_encoding.h"

#include "base/utf8.h"

namespace vt::platform::url_detail {
namespace {

constexpr char HEX_UPPER[] = "0123456789ABCDEF";

// 0x20 gives "%20", and 0xE9 gives "%E9".
void append_encoded_byte(std::string& out, unsigned char byte) {
  const char encoded[3] = {'%', HEX_UPPER[byte >> 4], HEX_UPPER[byte & 0xF]};
  out.append(encoded, 3);
}

}  // namespace

void append_percent_encoded(std::string& out, std::string_view input, const EncodeSet& set) {
  const auto* data = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t size = input.size();
  std::size_t i = 0;
  while (true) {
    const std::size_t run_start = i;
    while (i < size && !set.contains(data[i]))
      ++i;
    out.append(input.data() + run_start, i - run_start);
    if (i == size)
      return;
    if (data[i] < 0x80) {
      append_encoded_byte(out, data[i]);
      ++i;
      continue;
    }
    // A valid sequence is encoded byte for byte, so "é" (C3 A9) gives "%C3%A9"; an invalid one
    // yields the encoded U+FFFD bytes. i advances by decoded.length either way.
    const vt::utf8::Decoded decoded = vt::utf8::decode(input, i);
    if (decoded.valid) {
      for (std::size_t k = 0; k < decoded.length; ++k)
        append_encoded_byte(out, data[i + k]);
    } else {
      for (char c : vt::utf8::REPLACEMENT_UTF8)
        append_encoded_byte(out, static_cast<unsigned char>(c));
    }
    i += decoded.length;
  }
}

bool has_non_ascii(std::string_view input) {
  for (char c : input) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return true;
  }
  return false;
}

}  // namespace vt::platform::url_detail
