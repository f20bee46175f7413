/* Browser-level request callbacks. get_resource_request_handler runs on the IO thread, the rest
 * on the UI thread. */
#ifndef CEF_REQUEST_HANDLER_H_
#define CEF_REQUEST_HANDLER_H_

#include <stddef.h>

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_callback.h"
#include "cef/cef_export.h"
#include "cef/cef_request.h"
#include "cef/cef_resource_request_handler.h"
#include "cef/cef_ssl.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"

CEF_EXTERN_C_BEGIN

typedef struct cef_request_handler_t {
  /* base sits at offset 0 like every ref-counted table, so the framework can add and release
     references on the handler through it. */
  cef_base_ref_counted_t base;
  /* Return 1 to cancel the navigation. */
  int(CEF_CALLBACK* on_before_browse)(struct cef_request_handler_t* self, cef_browser_t* browser,
                                      cef_frame_t* frame, cef_request_t* request, int user_gesture,
                                      int is_redirect);
  /* Return 1 to cancel the navigation. */
  int(CEF_CALLBACK* on_open_urlfrom_tab)(struct cef_request_handler_t* self, cef_browser_t* browser,
                                         cef_frame_t* frame, const cef_string_t* target_url,
                                         cef_window_open_disposition_t target_disposition,
                                         int user_gesture);
  /* NULL for the default handling of this request. */
  cef_resource_request_handler_t*(CEF_CALLBACK* get_resource_request_handler)(
      struct cef_request_handler_t* self, cef_browser_t* browser, cef_frame_t* frame,
      cef_request_t* request, int is_navigation, int is_download,
      const cef_string_t* request_initiator, int* disable_default_handling);
  /* Return 1 and call `callback` to answer, 0 to cancel. */
  int(CEF_CALLBACK* get_auth_credentials)(struct cef_request_handler_t* self,
                                          cef_browser_t* browser, const cef_string_t* origin_url,
                                          int is_proxy, const cef_string_t* host, int port,
                                          const cef_string_t* realm, const cef_string_t* scheme,
                                          cef_auth_callback_t* callback);
  /* Return 1 and call `callback` to decide, 0 to cancel the request. */
  int(CEF_CALLBACK* on_certificate_error)(struct cef_request_handler_t* self,
                                          cef_browser_t* browser, cef_errorcode_t cert_error,
                                          const cef_string_t* request_url, cef_sslinfo_t* ssl_info,
                                          cef_callback_t* callback);
  /* `certificates` are consumed; return 1 and call `callback` to choose. */
  int(CEF_CALLBACK* on_select_client_certificate)(
      struct cef_request_handler_t* self, cef_browser_t* browser, int is_proxy,
      const cef_string_t* host, int port, size_t certificates_count,
      cef_x509_certificate_t* const* certificates,
      cef_select_client_certificate_callback_t* callback);
  /* Notification only: it returns void, so the host can react but cannot change what happens next. */
  void(CEF_CALLBACK* on_render_view_ready)(struct cef_request_handler_t* self,
                                           cef_browser_t* browser);
  /* Return 1 and call `callback` to decide, 0 for the default. */
  int(CEF_CALLBACK* on_render_process_unresponsive)(struct cef_request_handler_t* self,
                                                    cef_browser_t* browser,
                                                    cef_unresponsive_process_callback_t* callback);
  /* Pairs with on_render_process_unresponsive; it returns void and takes no callback, so there is
     nothing to answer. */
  void(CEF_CALLBACK* on_render_process_responsive)(struct cef_request_handler_t* self,
                                                   cef_browser_t* browser);
  /* The end of the render process is described by status, error_code and error_string together;
     the void return means the host can only react, for example by reloading. */
  void(CEF_CALLBACK* on_render_process_terminated)(struct cef_request_handler_t* self,
                                                   cef_browser_t* browser,
                                                   cef_termination_status_t status, int error_code,
                                                   const cef_string_t* error_string);
  /* Another void notification, with only the browser as an argument, so the host learns nothing
     beyond which browser's main frame has its document. */
  void(CEF_CALLBACK* on_document_available_in_main_frame)(struct cef_request_handler_t* self,
                                                          cef_browser_t* browser);
} cef_request_handler_t;

/* On 64-bit targets 128 bytes is 11 function pointers of 8 bytes (88) plus a 40-byte base;
   inserting or dropping a callback fails this assertion before any mismatched layout can reach the
   framework. */
CEF_CHECK_SIZE(cef_request_handler_t, 128);

CEF_EXTERN_C_END

#endif /* CEF_REQUEST_HANDLER_H_ */
