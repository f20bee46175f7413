/* The browser client: the per-browser root of the host's handlers. */
#ifndef CEF_CLIENT_H_
#define CEF_CLIENT_H_

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_export.h"
#include "cef/cef_types.h"
#include "cef/cef_values.h"

CEF_EXTERN_C_BEGIN

/* Handlers this framework never calls; a client returns NULL for them. */
struct cef_audio_handler_t;
/* These handler types stay incomplete here, so a client can return pointers to them but no code
   that includes this header can dereference them. */
struct cef_command_handler_t;
struct cef_context_menu_handler_t;
struct cef_dialog_handler_t;
struct cef_display_handler_t;
struct cef_download_handler_t;
struct cef_drag_handler_t;
struct cef_find_handler_t;
struct cef_focus_handler_t;
struct cef_frame_handler_t;
struct cef_permission_handler_t;
struct cef_jsdialog_handler_t;
struct cef_keyboard_handler_t;
struct cef_load_handler_t;
struct cef_print_handler_t;
struct cef_render_handler_t;

/* cef_life_span_handler.h includes this header, so forward-declaring these two handler types here
   avoids a circular include. */
struct cef_life_span_handler_t;
struct cef_request_handler_t;

/* Each getter returns a reference the framework releases, or NULL for the default. */
typedef struct cef_client_t {
  /* base comes first so the client can be handled as a ref-counted object; the getters follow in a
     fixed order that the size check below depends on. */
  cef_base_ref_counted_t base;
  struct cef_audio_handler_t*(CEF_CALLBACK* get_audio_handler)(struct cef_client_t* self);
  struct cef_command_handler_t*(CEF_CALLBACK* get_command_handler)(struct cef_client_t* self);
  struct cef_context_menu_handler_t*(CEF_CALLBACK* get_context_menu_handler)(
      struct cef_client_t* self);
  struct cef_dialog_handler_t*(CEF_CALLBACK* get_dialog_handler)(struct cef_client_t* self);
  struct cef_display_handler_t*(CEF_CALLBACK* get_display_handler)(struct cef_client_t* self);
  struct cef_download_handler_t*(CEF_CALLBACK* get_download_handler)(struct cef_client_t* self);
  struct cef_drag_handler_t*(CEF_CALLBACK* get_drag_handler)(struct cef_client_t* self);
  struct cef_find_handler_t*(CEF_CALLBACK* get_find_handler)(struct cef_client_t* self);
  struct cef_focus_handler_t*(CEF_CALLBACK* get_focus_handler)(struct cef_client_t* self);
  struct cef_frame_handler_t*(CEF_CALLBACK* get_frame_handler)(struct cef_client_t* self);
  struct cef_permission_handler_t*(CEF_CALLBACK* get_permission_handler)(struct cef_client_t* self);
  struct cef_jsdialog_handler_t*(CEF_CALLBACK* get_jsdialog_handler)(struct cef_client_t* self);
  struct cef_keyboard_handler_t*(CEF_CALLBACK* get_keyboard_handler)(struct cef_client_t* self);
  /* The returned life-span handler receives the on_after_created, do_close and on_before_close
     sequence for browsers that use this client. */
  struct cef_life_span_handler_t*(CEF_CALLBACK* get_life_span_handler)(struct cef_client_t* self);
  struct cef_load_handler_t*(CEF_CALLBACK* get_load_handler)(struct cef_client_t* self);
  struct cef_print_handler_t*(CEF_CALLBACK* get_print_handler)(struct cef_client_t* self);
  struct cef_render_handler_t*(CEF_CALLBACK* get_render_handler)(struct cef_client_t* self);
  /* The returned request handler's table is defined in cef_request_handler.h, which holds
     browser-level navigation, authentication and certificate callbacks. */
  struct cef_request_handler_t*(CEF_CALLBACK* get_request_handler)(struct cef_client_t* self);
  /* Return 1 if handled. */
  int(CEF_CALLBACK* on_process_message_received)(struct cef_client_t* self, cef_browser_t* browser,
                                                 cef_frame_t* frame,
                                                 cef_process_id_t source_process,
                                                 cef_process_message_t* message);
} cef_client_t;

/* On 64-bit targets 192 bytes is 19 function pointers of 8 bytes (152) plus 40 bytes of base;
   adding or removing a member breaks the build there, while on 32-bit targets the check is a
   no-op. */
CEF_CHECK_SIZE(cef_client_t, 192);

CEF_EXTERN_C_END

#endif /* CEF_CLIENT_H_ */
