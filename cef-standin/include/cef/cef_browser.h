/* Browsers, their hosts and frames. Unless noted, call on the UI thread. */
#ifndef CEF_BROWSER_H_
#define CEF_BROWSER_H_

#include <stddef.h>

#include "cef/cef_base.h"
#include "cef/cef_export.h"
#include "cef/cef_request.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"

CEF_EXTERN_C_BEGIN

struct cef_browser_host_t;
struct cef_client_t;
struct cef_frame_t;
struct cef_request_context_t;

typedef struct cef_browser_t {
  cef_base_ref_counted_t base;
  /* 0 once the browser has closed. Any thread. */
  int(CEF_CALLBACK* is_valid)(struct cef_browser_t* self);
  struct cef_browser_host_t*(CEF_CALLBACK* get_host)(struct cef_browser_t* self);
  int(CEF_CALLBACK* can_go_back)(struct cef_browser_t* self);
  void(CEF_CALLBACK* go_back)(struct cef_browser_t* self);
  int(CEF_CALLBACK* is_loading)(struct cef_browser_t* self);
  void(CEF_CALLBACK* reload)(struct cef_browser_t* self);
  void(CEF_CALLBACK* stop_load)(struct cef_browser_t* self);
  /* Unique within the process, > 0. Any thread. */
  int(CEF_CALLBACK* get_identifier)(struct cef_browser_t* self);
  /* 1 if `that` is this browser; `that` is consumed. Any thread. */
  int(CEF_CALLBACK* is_same)(struct cef_browser_t* self, struct cef_browser_t* that);
  int(CEF_CALLBACK* is_popup)(struct cef_browser_t* self);
  int(CEF_CALLBACK* has_document)(struct cef_browser_t* self);
  struct cef_frame_t*(CEF_CALLBACK* get_main_frame)(struct cef_browser_t* self);
  struct cef_frame_t*(CEF_CALLBACK* get_focused_frame)(struct cef_browser_t* self);
  size_t(CEF_CALLBACK* get_frame_count)(struct cef_browser_t* self);
} cef_browser_t;

typedef struct cef_browser_host_t {
  cef_base_ref_counted_t base;
  cef_browser_t*(CEF_CALLBACK* get_browser)(struct cef_browser_host_t* self);
  /*
   * Asks the browser to close. With `force_close` 0 the page may refuse (beforeunload); with 1
   * it closes regardless. The client's life-span handler sees do_close, then on_before_close.
   */
  void(CEF_CALLBACK* close_browser)(struct cef_browser_host_t* self, int force_close);
  /*
   * For a window's can_close: returns 1 when the browser has closed (or never existed) and the
   * window may close now; otherwise starts closing the browser and returns 0.
   */
  int(CEF_CALLBACK* try_close_browser)(struct cef_browser_host_t* self);
  int(CEF_CALLBACK* is_ready_to_be_closed)(struct cef_browser_host_t* self);
  void(CEF_CALLBACK* set_focus)(struct cef_browser_host_t* self, int focus);
  cef_window_handle_t(CEF_CALLBACK* get_window_handle)(struct cef_browser_host_t* self);
  cef_window_handle_t(CEF_CALLBACK* get_opener_window_handle)(struct cef_browser_host_t* self);
  int(CEF_CALLBACK* has_view)(struct cef_browser_host_t* self);
  struct cef_client_t*(CEF_CALLBACK* get_client)(struct cef_browser_host_t* self);
  struct cef_request_context_t*(CEF_CALLBACK* get_request_context)(struct cef_browser_host_t* self);
} cef_browser_host_t;

typedef struct cef_frame_t {
  cef_base_ref_counted_t base;
  int(CEF_CALLBACK* is_valid)(struct cef_frame_t* self);
  /* Starts a navigation of this frame to `url`. */
  void(CEF_CALLBACK* load_url)(struct cef_frame_t* self, const cef_string_t* url);
  /* `request` is consumed. */
  void(CEF_CALLBACK* load_request)(struct cef_frame_t* self, cef_request_t* request);
  void(CEF_CALLBACK* execute_java_script)(struct cef_frame_t* self, const cef_string_t* code,
                                          const cef_string_t* script_url, int start_line);
  int(CEF_CALLBACK* is_main)(struct cef_frame_t* self);
  int(CEF_CALLBACK* is_focused)(struct cef_frame_t* self);
  cef_string_userfree_t(CEF_CALLBACK* get_name)(struct cef_frame_t* self);
  cef_string_userfree_t(CEF_CALLBACK* get_identifier)(struct cef_frame_t* self);
  struct cef_frame_t*(CEF_CALLBACK* get_parent)(struct cef_frame_t* self);
  cef_string_userfree_t(CEF_CALLBACK* get_url)(struct cef_frame_t* self);
  cef_browser_t*(CEF_CALLBACK* get_browser)(struct cef_frame_t* self);
} cef_frame_t;

CEF_EXTERN_C_END

#endif /* CEF_BROWSER_H_ */
