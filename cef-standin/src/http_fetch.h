// A real HTTP GET for the scripted engine's fetch step: one hop, redirects not followed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http_exchange.h"

namespace vt::standin {

// Blocking; bounded by short connect and read timeouts. Only http:// and https:// URLs.
// On failure the error text names what went wrong (never the URL: it may carry secrets).
std::optional<HttpAnswer> http_get(const std::string& url,
                                   const std::vector<std::pair<std::string, std::string>>& headers,
                                   std::string& error);

// `location` resolved against `base` (absolute, scheme-relative, absolute-path or relative).
std::string resolve_location(std::string_view base, std::string_view location);

// True for URLs the fetch step can send.
bool is_http_url(std::string_view url);

}  // namespace vt::standin
