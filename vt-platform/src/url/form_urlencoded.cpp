/*
 * Parses and serialises form-urlencoded text as ordered name-value pairs, and builds a map from a
 * URL's query. for_each_pair splits the text on "&", then each piece on its first "=". It decodes
 * both sides with decode_form_component and passes them to a sink. parse_form_urlencoded keeps
 * every pair in order, while query_map keeps the last value of each repeated name. Serialisation
 * percent-encodes with the form set and writes each space as "+".
 */
#include <algorithm>

#include "base/percent_decoding.h"
#include "base/utf8.h"
#include "url/percent_encoding.h"
#include "url/url.h"

namespace vt::platform {
namespace {

// "+" becomes a space before percent-decoding, so "%2B" stays a literal "+".
std::string decode_form_component(std::string_view bytes) {
  // "+" is a space before percent-decoding, so "%2B" stays a plus.
  std::string spaced(bytes);
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  std::string decoded;
  decoded.reserve(spaced.size());
  vt::append_percent_decoded(decoded, spaced);
  // Only decoded text with a non-ASCII byte, such as a lone "%C3", goes through the UTF-8 repair
  // pass.
  if (!url_detail::has_non_ascii(decoded))
    return decoded;
  std::string text;
  text.reserve(decoded.size());
  vt::utf8::append_repaired(text, decoded);
  return text;
}

template <class Sink>
void for_each_pair(std::string_view bytes, Sink&& sink) {
  while (!bytes.empty()) {
    const std::size_t amp = bytes.find('&');
    const std::string_view sequence = bytes.substr(0, amp);
    // With no "&" left, the whole rest is consumed and the loop ends; otherwise the "&" is dropped
    // along with the sequence.
    bytes.remove_prefix(amp == std::string_view::npos ? bytes.size() : amp + 1);
    // Empty sequences, from "a=1&&b=2" or a trailing "&", yield no pair.
    if (sequence.empty())
      continue;
    const std::size_t eq = sequence.find('=');
    const std::string_view name = sequence.substr(0, eq);
    // A sequence without "=" gets an empty value, so "flag" gives ("flag", "").
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : sequence.substr(eq + 1);
    sink(decode_form_component(name), decode_form_component(value));
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view bytes) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for_each_pair(bytes, [&](std::string name, std::string value) {
    pairs.emplace_back(std::move(name), std::move(value));
  });
  return pairs;
}

std::string serialize_form_urlencoded(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  // Splits the text at each space, percent-encodes the pieces and joins them with "+", so "a b"
  // becomes "a+b".
  const auto append = [&out](std::string_view text) {
    while (true) {
      const std::size_t space = text.find(' ');
      url_detail::append_percent_encoded(out, text.substr(0, space),
                                         url_detail::FORM_URLENCODED_SET);
      if (space == std::string_view::npos)
        return;
      out.push_back('+');
      text.remove_prefix(space + 1);
    }
  };
  for (const auto& [name, value] : pairs) {
    // "&" goes only between pairs; an empty list serialises to an empty string.
    if (!out.empty())
      out.push_back('&');
    append(name);
    out.push_back('=');
    append(value);
  }
  return out;
}

std::map<std::string, std::string> query_map(const Url& url) {
  std::map<std::string, std::string> map;
  if (!url.query())
    return map;
  for_each_pair(*url.query(), [&](std::string name, std::string value) {
    // Later duplicates overwrite earlier ones: "a=1&a=2" maps a to "2".
    map.insert_or_assign(std::move(name), std::move(value));
  });
  return map;
}

}  // namespace vt::platform
