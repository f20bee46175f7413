#include "http_fetch.h"

#if defined(VT_STANDIN_HTTP)
#include <httplib.h>
#endif

namespace vt::standin {
namespace {

struct SplitUrl {
  std::string_view origin;  // scheme://authority
  std::string_view target;  // path?query, at least "/"
};

std::optional<SplitUrl> split(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) {
    return std::nullopt;
  }
  const auto path_start = url.find_first_of("/?#", scheme_end + 3);
  SplitUrl out;
  out.origin = url.substr(0, path_start);
  out.target = path_start == std::string_view::npos ? std::string_view{} : url.substr(path_start);
  if (const auto hash = out.target.find('#'); hash != std::string_view::npos) {
    out.target = out.target.substr(0, hash);
  }
  return out;
}

}  // namespace

bool is_http_url(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

std::string resolve_location(std::string_view base, std::string_view location) {
  const auto colon = location.find(':');
  const auto slash = location.find('/');
  if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
    return std::string(location);  // absolute, any scheme
  }
  const auto parts = split(base);
  if (!parts) {
    return std::string(location);
  }
  if (location.starts_with("//")) {
    return std::string(base.substr(0, base.find(':') + 1)) + std::string(location);
  }
  if (location.starts_with("/")) {
    return std::string(parts->origin) + std::string(location);
  }
  std::string_view path = parts->target.substr(0, parts->target.find('?'));
  const auto last_slash = path.rfind('/');
  const std::string_view directory =
      last_slash == std::string_view::npos ? std::string_view("/") : path.substr(0, last_slash + 1);
  return std::string(parts->origin) + std::string(directory) + std::string(location);
}

std::optional<HttpAnswer> http_get(const std::string& url,
                                   const std::vector<std::pair<std::string, std::string>>& headers,
                                   std::string& error) {
#if defined(VT_STANDIN_HTTP)
  const auto parts = split(url);
  if (!parts || !is_http_url(url)) {
    error = "not an http(s) URL";
    return std::nullopt;
  }
  httplib::Client client{std::string(parts->origin)};
  client.set_follow_location(false);
  client.set_connection_timeout(5, 0);
  client.set_read_timeout(10, 0);
  client.set_write_timeout(10, 0);
  httplib::Headers http_headers;
  for (const auto& [name, value] : headers) {
    http_headers.emplace(name, value);
  }
  const std::string target = parts->target.empty() ? "/" : std::string(parts->target);
  auto result = client.Get(target.c_str(), http_headers);
  if (!result) {
    error = httplib::to_string(result.error());
    return std::nullopt;
  }
  HttpAnswer answer;
  answer.status = result->status;
  if (result->has_header("Location")) {
    answer.location = result->get_header_value("Location");
  }
  return answer;
#else
  (void)url;
  (void)headers;
  error = "this build of the stand-in has no HTTP client";
  return std::nullopt;
#endif
}

}  // namespace vt::standin
