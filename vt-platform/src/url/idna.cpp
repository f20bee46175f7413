#include "url/idna.h"

#include <idn2.h>

#include <memory>

#include "base/utf8.h"
#include "url/percent_encoding.h"
#include "url/punycode.h"

namespace vt::platform::url_detail {
namespace {

struct Idn2Free {
  void operator()(std::uint8_t* p) const { idn2_free(p); }
};
using Idn2String = std::unique_ptr<std::uint8_t, Idn2Free>;

// UTS #46 treats these as label separators; mapping turns them into ".".
constexpr std::string_view SEPARATORS[] = {".", "\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"};

// Length of the separator at `domain[pos]`, or 0.
std::size_t separator_at(std::string_view domain, std::size_t pos) {
  for (std::string_view separator : SEPARATORS) {
    if (domain.substr(pos, separator.size()) == separator)
      return separator.size();
  }
  return 0;
}

bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

// The deviation characters: the only code points that UTS #46 transitional and non-transitional
// processing treat differently (sharp s, final sigma, ZWJ, ZWNJ).
constexpr std::string_view DEVIATIONS[] = {"\xC3\x9F", "\xCF\x82", "\xE2\x80\x8D", "\xE2\x80\x8C"};
// Capital sharp s maps to "ss" in libidn2's older tables and to sharp s in the current ones.
constexpr std::string_view CAPITAL_SHARP_S = "\xE1\xBA\x9E";
constexpr std::string_view SHARP_S = "\xC3\x9F";

bool has_deviation(std::string_view label) {
  for (std::string_view deviation : DEVIATIONS) {
    if (label.find(deviation) != std::string_view::npos)
      return true;
  }
  return false;
}

// A superset of the right-to-left scripts (bidi classes R, AL and AN). Transitional lookup skips
// the bidi rule, so names holding any of these never take that road.
bool may_be_right_to_left(std::string_view text) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  constexpr Range RIGHT_TO_LEFT[] = {
      {0x0590, 0x08FF}, {0xFB1D, 0xFDFF}, {0xFE70, 0xFEFF}, {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF}};
  if (!has_non_ascii(text))
    return false;
  for (char32_t code_point : vt::utf8::to_code_points(text)) {
    for (const Range& range : RIGHT_TO_LEFT) {
      if (code_point >= range.first && code_point <= range.last)
        return true;
    }
  }
  return false;
}

int lookup(const std::string& label, int flags, std::string& out) {
  std::uint8_t* raw = nullptr;
  const int rc = idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(label.c_str()), &raw, flags);
  const Idn2String result(raw);
  if (rc == IDN2_OK && result)
    out.append(reinterpret_cast<const char*>(result.get()));
  return result ? rc : (rc == IDN2_OK ? IDN2_MALLOC : rc);
}

// libidn2's non-transitional lookup, standing in transitional lookup where only IDNA2008's code
// point rules refused the label. Appends the A-label to `out` on success.
int lookup_label(const std::string& text, bool right_to_left, std::string& out) {
  const int rc = lookup(text, IDN2_NONTRANSITIONAL, out);
  if (rc == IDN2_OK)
    return rc;
  // Non-transitional lookup also applies IDNA2008's code point rules, which refuse symbols that
  // UTS #46 accepts ("\u2665"). Transitional lookup applies only UTS #46's and differs from
  // non-transitional processing in the deviation characters alone, so it stands in for labels
  // without them.
  if (rc != IDN2_DISALLOWED || right_to_left || has_deviation(text))
    return rc;
  return lookup(text, IDN2_TRANSITIONAL, out);
}

// libidn2 always applies the hyphen rules that the standard switches off (no leading or trailing
// hyphen, no "--" in the third and fourth position). Mapping and normalisation never reach across
// a hyphen, so the parts between hyphens are looked up alone, joined and encoded here. The parts'
// own checks are at least as strict as the whole label's, except for the bidi rule, which is why
// right-to-left names never come here.
bool label_from_hyphen_pieces(std::string_view text, std::string& out) {
  std::u32string unicode;
  bool all_ascii = true;
  while (true) {
    const std::size_t hyphen = text.find('-');
    const std::string_view piece = text.substr(0, hyphen);
    if (!has_non_ascii(piece)) {
      for (char c : piece)
        unicode.push_back(static_cast<char32_t>(ascii_lower(c)));
    } else {
      std::string ascii;
      if (lookup_label(std::string(piece), false, ascii) != IDN2_OK)
        return false;
      if (ascii.find('.') != std::string::npos)
        return false;
      if (starts_with_ace_prefix(ascii)) {
        all_ascii = false;
        if (!punycode_decode(std::string_view(ascii).substr(4), unicode))
          return false;
      } else {
        for (char c : ascii)
          unicode.push_back(static_cast<char32_t>(c));
      }
    }
    if (hyphen == std::string_view::npos)
      break;
    unicode.push_back(U'-');
    text.remove_prefix(hyphen + 1);
  }
  // A label reading "xn--..." after mapping would pass for an A-label it is not.
  if (unicode.size() >= 4 && unicode.compare(0, 4, U"xn--") == 0)
    return false;
  if (all_ascii) {
    for (char32_t c : unicode)
      out.push_back(static_cast<char>(c));
    return true;
  }
  out += "xn--";
  return punycode_encode(unicode, out);
}

bool label_to_ascii(std::string_view label, bool right_to_left, std::string& out) {
  if (!has_non_ascii(label) && !starts_with_ace_prefix(label)) {
    for (char c : label)
      out.push_back(ascii_lower(c));
    return true;
  }
  // An ASCII byte that survives mapping and is forbidden in a domain fails the host either way;
  // refusing here also keeps NUL away from libidn2's C strings.
  for (char c : label) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || byte == '%')
      return false;
  }
  std::string text(label);
  for (std::size_t at = text.find(CAPITAL_SHARP_S); at != std::string::npos;
       at = text.find(CAPITAL_SHARP_S, at)) {
    text.replace(at, CAPITAL_SHARP_S.size(), SHARP_S);
  }
  // Labels go to libidn2 one at a time: the standard sets no DNS length limit on the whole name.
  const int rc = lookup_label(text, right_to_left, out);
  if (rc == IDN2_OK)
    return true;
  if ((rc == IDN2_2HYPHEN || rc == IDN2_HYPHEN_STARTEND) && !right_to_left &&
      !starts_with_ace_prefix(label)) {
    return label_from_hyphen_pieces(text, out);
  }
  return false;
}

}  // namespace

bool domain_to_ascii(std::string_view domain, std::string& out) {
  out.clear();
  if (!has_non_ascii(domain)) {
    // ASCII names, "xn--" labels included, are only lower-cased.
    out.reserve(domain.size());
    for (char c : domain)
      out.push_back(ascii_lower(c));
    return true;
  }
  const bool right_to_left = may_be_right_to_left(domain);
  std::size_t label_start = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t separator = pos < domain.size() ? separator_at(domain, pos) : 0;
    if (pos < domain.size() && separator == 0) {
      ++pos;
      continue;
    }
    if (!label_to_ascii(domain.substr(label_start, pos - label_start), right_to_left, out))
      return false;
    if (pos >= domain.size())
      return true;
    out.push_back('.');
    pos += separator;
    label_start = pos;
  }
}

}  // namespace vt::platform::url_detail
