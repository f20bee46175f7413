// The stand-in's HTTPS client lives in a module of its own (libcef_standin_http.so, beside the
// stand-in), loaded when an https:// fetch first runs: its HTTP library initialises TLS as it is
// loaded, which a start or a plain-HTTP page should not pay for. Both sides are built together,
// so the entry point passes C++ types.
#pragma once

#include <string>

#include "http_exchange.h"

namespace vt::standin {

// The module's one export: sends `request`; false with `error` set when there is no answer.
using HttpGetEntry = bool (*)(const HttpGet& request, HttpAnswer& answer, std::string& error);

inline constexpr const char* HTTP_CLIENT_MODULE = "libcef_standin_http.so";
inline constexpr const char* HTTP_GET_ENTRY = "vt_standin_http_get";

}  // namespace vt::standin

#if !defined(VT_STANDIN_HTTP_MODULE)
// Linked into the library where there is no module (Windows).
extern "C" bool vt_standin_http_get(const vt::standin::HttpGet& request,
                                    vt::standin::HttpAnswer& answer, std::string& error);
#endif
