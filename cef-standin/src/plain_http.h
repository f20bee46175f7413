// GET over plain HTTP/1.1, for the fetch step's http:// pages. A fetch needs only the answer's
// status and Location, and a page on plain HTTP should not make the stand-in load a TLS library
// (the HTTP client module of https:// pages initialises one as it is loaded).
#pragma once

#include <string>

#include "http_exchange.h"

namespace vt::standin {

// Sends `request` (origin "http://..."); false with `error` set when there is no answer.
bool plain_http_get(const HttpGet& request, HttpAnswer& answer, std::string& error);

}  // namespace vt::standin
