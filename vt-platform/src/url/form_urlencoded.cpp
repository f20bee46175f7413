#include "url/percent_encoding.h"
#include "url/url.h"

namespace vt::platform {
namespace {

// "+" becomes a space before percent-decoding, so "%2B" stays a literal "+".
std::string decode_form_component(std::string_view bytes) {
  std::string decoded;
  decoded.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '+') {
      decoded.push_back(' ');
    } else if (c == '%' && i + 2 < bytes.size() && url_detail::is_ascii_hex_digit(bytes[i + 1]) &&
               url_detail::is_ascii_hex_digit(bytes[i + 2])) {
      decoded.push_back(static_cast<char>(url_detail::hex_value(bytes[i + 1]) * 16 +
                                          url_detail::hex_value(bytes[i + 2])));
      i += 2;
    } else {
      decoded.push_back(c);
    }
  }
  if (!url_detail::has_non_ascii(decoded))
    return decoded;
  std::string text;
  text.reserve(decoded.size());
  url_detail::append_utf8_with_replacement(text, decoded);
  return text;
}

template <class Sink>
void for_each_pair(std::string_view bytes, Sink&& sink) {
  while (!bytes.empty()) {
    const std::size_t amp = bytes.find('&');
    const std::string_view sequence = bytes.substr(0, amp);
    bytes.remove_prefix(amp == std::string_view::npos ? bytes.size() : amp + 1);
    if (sequence.empty())
      continue;
    const std::size_t eq = sequence.find('=');
    const std::string_view name = sequence.substr(0, eq);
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
    map.insert_or_assign(std::move(name), std::move(value));
  });
  return map;
}

}  // namespace vt::platform
