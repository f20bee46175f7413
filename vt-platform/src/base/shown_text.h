// Outside texts made safe to show. A login hint, a daemon's status message or an error text can
// hold characters that a terminal, a log viewer or the logon screen acts on instead of showing:
// an escape sequence recolours the terminal, a line feed forges a second log line, a
// right-to-left override makes "gpj.exe" read "exe.jpg". One rule for every place such a text
// is shown (log records, the outcome frame's error texts):
//
//   C0 controls and DEL                          "\x1b"
//   C1 controls U+0080..U+009F                   "\u009b"
//   format controls (Unicode category Cf): the   "\u202e", "\u200f", "\U000e0001"
//   bidirectional embeddings, overrides and
//   isolates U+202A..U+202E, U+2066..U+2069, the
//   marks U+200E, U+200F, U+061C, and the rest;
//   the line and paragraph separators U+2028,
//   U+2029, which some viewers break lines at
//
// Everything else passes as it is, ill-formed UTF-8 included (each sink has its own rule for
// that); a backslash is not doubled, so an escape is told from the same text typed by someone
// only by context, which is enough for a reader and keeps ordinary texts unchanged.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace vt::shown_text {

// Marks a text that was cut; counted in the limit it was cut to.
inline constexpr std::string_view ELLIPSIS = "\u2026";

namespace detail {

struct Range {
  char32_t first;
  char32_t last;
};

// Unicode 15's format controls (Cf), and U+2028, U+2029 (Zl, Zp).
inline constexpr std::array<Range, 21> ESCAPED_RANGES{{
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
}};

constexpr bool is_escaped_code_point(char32_t c) noexcept {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
    return true;
  return std::ranges::any_of(
      ESCAPED_RANGES, [c](const Range& range) { return c >= range.first && c <= range.last; });
}

// One character's worth of output: the character's own bytes or its escape.
struct Unit {
  std::array<char, 10> escape{};
  std::size_t escape_size = 0;  // 0: the text's own bytes
  std::size_t length = 0;       // bytes of the text it stands for
};

inline Unit unit_at(std::string_view text, std::size_t pos) noexcept {
  Unit unit;
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) {
    unit.length = 1;
    if (byte < 0x20 || byte == 0x7F) {
      constexpr std::string_view HEX = "0123456789abcdef";
      unit.escape = {'\\', 'x', HEX[byte >> 4], HEX[byte & 0xF]};
      unit.escape_size = 4;
    }
    return unit;
  }
  const utf8::Decoded decoded = utf8::decode(text, pos);
  unit.length = decoded.length;
  if (!decoded.valid || !is_escaped_code_point(decoded.code_point))
    return unit;
  constexpr std::string_view HEX = "0123456789abcdef";
  const bool wide = decoded.code_point > 0xFFFF;
  const int digits = wide ? 8 : 4;
  unit.escape[0] = '\\';
  unit.escape[1] = wide ? 'U' : 'u';
  for (int i = 0; i < digits; ++i)
    unit.escape[2 + i] = HEX[(decoded.code_point >> (4 * (digits - 1 - i))) & 0xF];
  unit.escape_size = 2 + static_cast<std::size_t>(digits);
  return unit;
}

}  // namespace detail

// Whether `text` holds a character that shown() would escape.
inline bool needs_escaping(std::string_view text) noexcept {
  for (std::size_t pos = 0; pos < text.size();) {
    const detail::Unit unit = detail::unit_at(text, pos);
    if (unit.escape_size != 0)
      return true;
    pos += unit.length;
  }
  return false;
}

// `text` with every character of the rule above escaped. With `max_size`: when the result would
// be longer, it is cut after the last whole character or escape that leaves room for ELLIPSIS,
// which then ends it, so the result is never longer than `max_size` (at least ELLIPSIS.size()).
inline std::string shown(std::string_view text, std::size_t max_size = std::string::npos) {
  std::string out;
  out.reserve(std::min(text.size(), max_size));
  std::size_t room_for_ellipsis = 0;  // out.size() at the last cut that leaves room for "…"
  for (std::size_t pos = 0; pos < text.size();) {
    const detail::Unit unit = detail::unit_at(text, pos);
    const std::string_view piece = unit.escape_size != 0
                                       ? std::string_view(unit.escape.data(), unit.escape_size)
                                       : text.substr(pos, unit.length);
    if (piece.size() > max_size - out.size()) {
      out.resize(room_for_ellipsis);
      out.append(ELLIPSIS);
      return out;
    }
    out.append(piece);
    if (max_size - out.size() >= ELLIPSIS.size())
      room_for_ellipsis = out.size();
    pos += unit.length;
  }
  return out;
}

}  // namespace vt::shown_text
