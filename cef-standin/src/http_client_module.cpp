#include "http_client_module.h"

#include <httplib.h>

#if defined(VT_STANDIN_HTTP_MODULE)
#define VT_STANDIN_HTTP_ENTRY extern "C" __attribute__((visibility("default")))
#else
#define VT_STANDIN_HTTP_ENTRY extern "C"
#endif

VT_STANDIN_HTTP_ENTRY bool vt_standin_http_get(const vt::standin::HttpGet& request,
                                               vt::standin::HttpAnswer& answer,
                                               std::string& error) {
  // The library throws for what it cannot take (a scheme it was built without, a port past an
  // int); the fetch fails, the IO thread goes on.
  try {
    httplib::Client client{request.origin};
    client.set_follow_location(false);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(10, 0);
    client.set_write_timeout(10, 0);
    httplib::Headers headers(request.headers.begin(), request.headers.end());
    auto result = client.Get(request.target.c_str(), headers);
    if (!result) {
      error = httplib::to_string(result.error());
      return false;
    }
    answer.status = result->status;
    if (result->has_header("Location")) {
      answer.location = result->get_header_value("Location");
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}
