// UTF-8 decoding, validation and repair: one rule everywhere text crosses a boundary.
//
// An ill-formed sequence is replaced by one U+FFFD per maximal subpart (Unicode's "best
// practice", which the WHATWG Encoding Standard's decoder follows): "\xE2\x82" is one
// U+FFFD, "\xE2\x82A" is U+FFFD then "A", "\xC0\x80" is two (C0 starts no sequence).
// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vt::utf8 {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;
inline constexpr std::string_view REPLACEMENT_UTF8 = "\xEF\xBF\xBD";

struct Decoded {
  char32_t code_point;  // REPLACEMENT_CHARACTER when not valid
  std::size_t length;   // bytes taken: the sequence, or its maximal subpart (at least 1)
  bool valid;
};

// The code point starting at `pos` (< text.size()).
constexpr Decoded decode(std::string_view text, std::size_t pos) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80)
    return {lead, 1, true};
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
    high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
  } else {
    return {REPLACEMENT_CHARACTER, 1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= text.size())
      return {REPLACEMENT_CHARACTER, i, false};
    const std::uint8_t next = byte(pos + i);
    if (next < low || next > high)
      return {REPLACEMENT_CHARACTER, i, false};
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length, true};
}

constexpr bool is_valid(std::string_view text) noexcept {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded decoded = decode(text, pos);
    if (!decoded.valid)
      return false;
    pos += decoded.length;
  }
  return true;
}

// `c` (a scalar value) as UTF-8.
inline void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Appends `text` with every ill-formed sequence replaced.
inline void append_repaired(std::string& out, std::string_view text) {
  std::size_t run_start = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<std::uint8_t>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded decoded = decode(text, pos);
    if (!decoded.valid) {
      out.append(text.substr(run_start, pos - run_start));
      out.append(REPLACEMENT_UTF8);
      run_start = pos + decoded.length;
    }
    pos += decoded.length;
  }
  out.append(text.substr(run_start));
}

inline std::string repaired(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_repaired(out, text);
  return out;
}

// Calls `f` with each code point of `text`, U+FFFD for each ill-formed subpart.
template <class F>
constexpr void for_each_code_point(std::string_view text, F f) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded decoded = decode(text, pos);
    f(decoded.code_point);
    pos += decoded.length;
  }
}

// Whether a high and a low surrogate stand at `i` and `i + 1`.
constexpr bool is_surrogate_pair_at(std::u16string_view text, std::size_t i) noexcept {
  return text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
         text[i + 1] <= 0xDFFF;
}

constexpr bool is_surrogate(char32_t unit) noexcept {
  return unit >= 0xD800 && unit <= 0xDFFF;
}

// Lossy both ways: ill-formed UTF-8 and unpaired surrogates become U+FFFD.
inline std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](char32_t c) {
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  });
  return out;
}

inline std::string from_utf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t unit = text[i];
    if (is_surrogate_pair_at(text, i)) {
      append(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      append(out, is_surrogate(unit) ? REPLACEMENT_CHARACTER : unit);
    }
  }
  return out;
}

// Whether `text` has no unpaired surrogate.
constexpr bool is_valid_utf16(std::u16string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_surrogate_pair_at(text, i))
      ++i;
    else if (is_surrogate(text[i]))
      return false;
  }
  return true;
}

// The code points of `text`, ill-formed sequences as U+FFFD.
inline std::u32string to_code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for_each_code_point(text, [&](char32_t c) { out.push_back(c); });
  return out;
}

}  // namespace vt::utf8
