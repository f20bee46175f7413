// Percent-encode sets, UTF-8 percent-encoding and percent-decoding of URL text.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/percent_decoding.h"

namespace vt::platform::url_detail {

// Which bytes a percent-encode set encodes. Bytes from 0x80 up are in every set.
class EncodeSet {
 public:
  constexpr bool contains(unsigned char byte) const { return table_[byte]; }
  constexpr EncodeSet with(std::string_view extra) const {
    EncodeSet out = *this;
    for (char c : extra)
      out.table_[static_cast<unsigned char>(c)] = true;
    return out;
  }
  static constexpr EncodeSet c0_control() {
    EncodeSet set;
    for (unsigned byte = 0; byte < 256; ++byte)
      set.table_[byte] = byte <= 0x1F || byte >= 0x7F;
    return set;
  }

 private:
  // A byte table rather than bits: this lookup is the inner loop of every parse.
  std::array<bool, 256> table_{};
};

inline constexpr EncodeSet C0_CONTROL_SET = EncodeSet::c0_control();
inline constexpr EncodeSet FRAGMENT_SET = C0_CONTROL_SET.with(" \"<>`");
inline constexpr EncodeSet QUERY_SET = C0_CONTROL_SET.with(" \"#<>");
inline constexpr EncodeSet SPECIAL_QUERY_SET = QUERY_SET.with("'");
inline constexpr EncodeSet PATH_SET = QUERY_SET.with("?^`{}");
inline constexpr EncodeSet USERINFO_SET = PATH_SET.with("/:;=@[\\]|");
inline constexpr EncodeSet COMPONENT_SET = USERINFO_SET.with("$%&+,");
inline constexpr EncodeSet FORM_URLENCODED_SET = COMPONENT_SET.with("!'()~");

// Appends `input` to `out`, percent-encoding every byte in `set`. Byte sequences that are not
// well-formed UTF-8 are encoded as U+FFFD, one per maximal invalid subpart, so the result always
// describes a valid UTF-8 string.
void append_percent_encoded(std::string& out, std::string_view input, const EncodeSet& set);

using vt::append_percent_decoded;
using vt::hex_value;
using vt::is_ascii_hex_digit;

// True when `input` holds a byte that is not ASCII.
bool has_non_ascii(std::string_view input);

constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace vt::platform::url_detail
