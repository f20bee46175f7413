// UTF-8 / UTF-16 conversions at the edges where the system hands us text.
#pragma once

#include <string>
#include <string_view>

namespace vt::os {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text) noexcept;

// `text` with every invalid sequence replaced by U+FFFD (maximal-subpart rule).
std::string to_valid_utf8(std::string_view text);

// Lossy in both directions: unpaired surrogates and invalid UTF-8 become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);
std::u16string utf8_to_utf16(std::string_view text);

}  // namespace vt::os
