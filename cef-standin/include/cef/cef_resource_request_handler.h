/* Per-request callbacks. All on the IO thread; `browser` and `frame` may be NULL. */
#ifndef CEF_RESOURCE_REQUEST_HANDLER_H_
#define CEF_RESOURCE_REQUEST_HANDLER_H_

#include <stdint.h>

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_callback.h"
#include "cef/cef_export.h"
#include "cef/cef_request.h"
#include "cef/cef_response.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"

CEF_EXTERN_C_BEGIN

/* Handlers this framework never calls; return NULL for them. */
struct cef_cookie_access_filter_t;
struct cef_resource_handler_t;
struct cef_response_filter_t;

typedef struct cef_resource_request_handler_t {
  cef_base_ref_counted_t base;
  struct cef_cookie_access_filter_t*(CEF_CALLBACK* get_cookie_access_filter)(
      struct cef_resource_request_handler_t* self, cef_browser_t* browser, cef_frame_t* frame,
      cef_request_t* request);
  /*
   * Before the request is sent; `request` may be modified. RV_CONTINUE sends it, RV_CANCEL
   * stops it, RV_CONTINUE_ASYNC waits for `callback`.
   */
  cef_return_value_t(CEF_CALLBACK* on_before_resource_load)(
      struct cef_resource_request_handler_t* self, cef_browser_t* browser, cef_frame_t* frame,
      cef_request_t* request, cef_callback_t* callback);
  struct cef_resource_handler_t*(CEF_CALLBACK* get_resource_handler)(
      struct cef_resource_request_handler_t* self, cef_browser_t* browser, cef_frame_t* frame,
      cef_request_t* request);
  /* A redirect to `new_url`; change it to redirect elsewhere. */
  void(CEF_CALLBACK* on_resource_redirect)(struct cef_resource_request_handler_t* self,
                                           cef_browser_t* browser, cef_frame_t* frame,
                                           cef_request_t* request, cef_response_t* response,
                                           cef_string_t* new_url);
  /* Return 1 to restart the (modified) request. */
  int(CEF_CALLBACK* on_resource_response)(struct cef_resource_request_handler_t* self,
                                          cef_browser_t* browser, cef_frame_t* frame,
                                          cef_request_t* request, cef_response_t* response);
  struct cef_response_filter_t*(CEF_CALLBACK* get_resource_response_filter)(
      struct cef_resource_request_handler_t* self, cef_browser_t* browser, cef_frame_t* frame,
      cef_request_t* request, cef_response_t* response);
  void(CEF_CALLBACK* on_resource_load_complete)(struct cef_resource_request_handler_t* self,
                                                cef_browser_t* browser, cef_frame_t* frame,
                                                cef_request_t* request, cef_response_t* response,
                                                cef_urlrequest_status_t status,
                                                int64_t received_content_length);
  /* A URL of an unknown scheme; set `*allow_os_execution` to 1 to hand it to the OS. */
  void(CEF_CALLBACK* on_protocol_execution)(struct cef_resource_request_handler_t* self,
                                            cef_browser_t* browser, cef_frame_t* frame,
                                            cef_request_t* request, int* allow_os_execution);
} cef_resource_request_handler_t;

CEF_CHECK_SIZE(cef_resource_request_handler_t, 104);

CEF_EXTERN_C_END

#endif /* CEF_RESOURCE_REQUEST_HANDLER_H_ */
