/*
 * Performs one HTTP GET for the fetch step and resolves redirect locations. http_get splits the
 * URL into origin and target, then picks a sender by build. In module builds, plain http uses
 * plain_http_get, while https loads the client module through ModuleEntry and calls its entry.
 * Builds without the module call the linked vt_standin_http_get, and builds with no HTTP client
 * fail at once. Every failure returns nullopt with `error` set.
 */
#include "http_fetch.h"

#if defined(VT_STANDIN_HTTP_MODULE)
#include <dlfcn.h>

#include <filesystem>

#include "base/module_entry.h"
#include "plain_http.h"
#endif
#if defined(VT_STANDIN_HTTP)
#include "http_client_module.h"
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

#if defined(VT_STANDIN_HTTP_MODULE)
// Beside the library's file, wherever a link to it was loaded from.
vt::expected<std::filesystem::path, std::string> http_client_module_path() {
  Dl_info self{};
  // dladdr on a function of this library gives the file it was loaded from; canonical then follows
  // links, so the module is looked for beside the real file.
  if (dladdr(reinterpret_cast<const void*>(&http_client_module_path), &self) == 0 ||
      self.dli_fname == nullptr) {
    return vt::unexpected(std::string("cannot find the stand-in library's own directory"));
  }
  std::error_code ec;
  const auto library = std::filesystem::canonical(self.dli_fname, ec);
  if (ec) {
    return vt::unexpected("cannot find the stand-in library's own directory: " + ec.message());
  }
  return library.parent_path() / HTTP_CLIENT_MODULE;
}

vt::expected<HttpGetEntry, std::string> http_get_entry() {
  // Static, so the ModuleEntry is built once and shared by every https fetch.
  static vt::ModuleEntry module(&http_client_module_path, HTTP_GET_ENTRY, "HTTP client");
  auto entry = module.get();
  if (!entry) {
    return vt::unexpected(std::move(entry).error());
  }
  return reinterpret_cast<HttpGetEntry>(*entry);
}
#endif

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
  // split accepts any scheme, so is_http_url limits the request to http and https.
  if (!parts || !is_http_url(url)) {
    error = "not an http(s) URL";
    return std::nullopt;
  }
  HttpGet request;
  request.origin = std::string(parts->origin);
  // An empty target becomes "/", since a request line needs a path.
  request.target = parts->target.empty() ? "/" : std::string(parts->target);
  request.headers = headers;
#if defined(VT_STANDIN_HTTP_MODULE)
  // Only https:// needs the module, and with it a TLS library.
  HttpGetEntry get = &plain_http_get;
  if (url.starts_with("https://")) {
    auto entry = http_get_entry();
    if (!entry) {
      error = std::move(entry).error();
      return std::nullopt;
    }
    get = *entry;
  }
#else
  const HttpGetEntry get = &vt_standin_http_get;
#endif
  HttpAnswer answer;
  // The sender sets `error` itself when it returns false.
  if (!get(request, answer, error)) {
    return std::nullopt;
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
