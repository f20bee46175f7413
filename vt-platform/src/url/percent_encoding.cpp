#include "url/percent_encoding.h"

namespace vt::platform::url_detail {
namespace {

constexpr char HEX_UPPER[] = "0123456789ABCDEF";
constexpr std::string_view REPLACEMENT_UTF8 = "\xEF\xBF\xBD";

void append_encoded_byte(std::string& out, unsigned char byte) {
  const char encoded[3] = {'%', HEX_UPPER[byte >> 4], HEX_UPPER[byte & 0xF]};
  out.append(encoded, 3);
}

}  // namespace

std::size_t utf8_sequence_length(std::string_view input, std::size_t pos,
                                 std::size_t* invalid_length) {
  const auto lead = static_cast<unsigned char>(input[pos]);
  if (lead < 0x80)
    return 1;
  std::size_t needed = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0)
      lower = 0xA0;
    if (lead == 0xED)
      upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0)
      lower = 0x90;
    if (lead == 0xF4)
      upper = 0x8F;
  } else {
    *invalid_length = 1;
    return 0;
  }
  std::size_t seen = 1;
  for (; seen <= needed; ++seen) {
    if (pos + seen >= input.size())
      break;
    const auto byte = static_cast<unsigned char>(input[pos + seen]);
    if (byte < lower || byte > upper)
      break;
    lower = 0x80;
    upper = 0xBF;
  }
  if (seen == needed + 1)
    return seen;
  *invalid_length = seen;
  return 0;
}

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
    std::size_t invalid = 0;
    const std::size_t length = utf8_sequence_length(input, i, &invalid);
    if (length != 0) {
      for (std::size_t k = 0; k < length; ++k)
        append_encoded_byte(out, data[i + k]);
      i += length;
    } else {
      for (char c : REPLACEMENT_UTF8)
        append_encoded_byte(out, static_cast<unsigned char>(c));
      i += invalid;
    }
  }
}

void append_percent_decoded(std::string& out, std::string_view input) {
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] != '%' || i + 2 >= input.size() || !is_ascii_hex_digit(input[i + 1]) ||
        !is_ascii_hex_digit(input[i + 2])) {
      continue;
    }
    out.append(input.data() + run_start, i - run_start);
    out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
    i += 2;
    run_start = i + 1;
  }
  out.append(input.data() + run_start, input.size() - run_start);
}

void append_utf8_with_replacement(std::string& out, std::string_view input) {
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < input.size()) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t invalid = 0;
    const std::size_t length = utf8_sequence_length(input, i, &invalid);
    if (length != 0) {
      i += length;
      continue;
    }
    out.append(input.data() + run_start, i - run_start);
    out.append(REPLACEMENT_UTF8);
    i += invalid;
    run_start = i;
  }
  out.append(input.data() + run_start, input.size() - run_start);
}

bool has_non_ascii(std::string_view input) {
  for (char c : input) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return true;
  }
  return false;
}

}  // namespace vt::platform::url_detail
