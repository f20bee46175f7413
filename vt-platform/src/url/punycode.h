// Punycode (RFC 3492) with the parameters IDNA uses, and UTF-8 <-> code point conversion.
#pragma once

#include <string>
#include <string_view>

namespace vt::platform::url_detail {

// Appends the Punycode form of `input` (no "xn--" prefix) to `out`. False on overflow.
bool punycode_encode(std::u32string_view input, std::string& out);

// Decodes `input` (no "xn--" prefix) and appends the code points to `out`. False when `input`
// is not valid Punycode.
bool punycode_decode(std::string_view input, std::u32string& out);

}  // namespace vt::platform::url_detail
