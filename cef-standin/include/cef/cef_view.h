/*
 * Views: plain views, panels (views with children), top-level windows and browser views. A
 * window lives on the desktop model, which decides activation and the foreground. Call on the
 * UI thread.
 */
#ifndef CEF_VIEW_H_
#define CEF_VIEW_H_

#include <stddef.h>

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_export.h"
#include "cef/cef_image.h"
#include "cef/cef_request_context.h"
#include "cef/cef_settings.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"
#include "cef/cef_values.h"
#include "cef/cef_view_delegate.h"

CEF_EXTERN_C_BEGIN

struct cef_browser_view_t;
struct cef_panel_t;
struct cef_window_t;
struct cef_client_t;

typedef struct cef_view_t {
  cef_base_ref_counted_t base;
  /* Typed views of the same object; NULL when it is not of that kind. */
  struct cef_browser_view_t*(CEF_CALLBACK* as_browser_view)(struct cef_view_t* self);
  struct cef_panel_t*(CEF_CALLBACK* as_panel)(struct cef_view_t* self);
  cef_string_userfree_t(CEF_CALLBACK* get_type_string)(struct cef_view_t* self);
  int(CEF_CALLBACK* is_valid)(struct cef_view_t* self);
  /* 1 once the view has a parent (or is a window). */
  int(CEF_CALLBACK* is_attached)(struct cef_view_t* self);
  /* `that` is consumed. */
  int(CEF_CALLBACK* is_same)(struct cef_view_t* self, struct cef_view_t* that);
  cef_view_delegate_t*(CEF_CALLBACK* get_delegate)(struct cef_view_t* self);
  struct cef_window_t*(CEF_CALLBACK* get_window)(struct cef_view_t* self);
  int(CEF_CALLBACK* get_id)(struct cef_view_t* self);
  void(CEF_CALLBACK* set_id)(struct cef_view_t* self, int id);
  struct cef_view_t*(CEF_CALLBACK* get_parent_view)(struct cef_view_t* self);
  void(CEF_CALLBACK* set_bounds)(struct cef_view_t* self, const cef_rect_t* bounds);
  cef_rect_t(CEF_CALLBACK* get_bounds)(struct cef_view_t* self);
  void(CEF_CALLBACK* set_size)(struct cef_view_t* self, const cef_size_t* size);
  cef_size_t(CEF_CALLBACK* get_size)(struct cef_view_t* self);
  cef_size_t(CEF_CALLBACK* get_preferred_size)(struct cef_view_t* self);
  void(CEF_CALLBACK* set_visible)(struct cef_view_t* self, int visible);
  int(CEF_CALLBACK* is_visible)(struct cef_view_t* self);
  int(CEF_CALLBACK* is_drawn)(struct cef_view_t* self);
  void(CEF_CALLBACK* request_focus)(struct cef_view_t* self);
  int(CEF_CALLBACK* has_focus)(struct cef_view_t* self);
  void(CEF_CALLBACK* set_background_color)(struct cef_view_t* self, cef_color_t color);
  cef_color_t(CEF_CALLBACK* get_background_color)(struct cef_view_t* self);
} cef_view_t;

typedef struct cef_panel_t {
  cef_view_t base;
  struct cef_window_t*(CEF_CALLBACK* as_window)(struct cef_panel_t* self);
  /* `view` is consumed; a view has at most one parent. */
  void(CEF_CALLBACK* add_child_view)(struct cef_panel_t* self, cef_view_t* view);
  void(CEF_CALLBACK* remove_child_view)(struct cef_panel_t* self, cef_view_t* view);
  void(CEF_CALLBACK* remove_all_child_views)(struct cef_panel_t* self);
  size_t(CEF_CALLBACK* get_child_view_count)(struct cef_panel_t* self);
  cef_view_t*(CEF_CALLBACK* get_child_view_at)(struct cef_panel_t* self, int index);
} cef_panel_t;

typedef struct cef_window_t {
  cef_panel_t base;
  void(CEF_CALLBACK* show)(struct cef_window_t* self);
  void(CEF_CALLBACK* hide)(struct cef_window_t* self);
  /* Sizes the window to `size` and centres it on its display. */
  void(CEF_CALLBACK* center_window)(struct cef_window_t* self, const cef_size_t* size);
  /* Asks the delegate's can_close; closes the window when it agrees. */
  void(CEF_CALLBACK* close)(struct cef_window_t* self);
  int(CEF_CALLBACK* is_closed)(struct cef_window_t* self);
  /* Asks the desktop to activate the window; the desktop decides. */
  void(CEF_CALLBACK* activate)(struct cef_window_t* self);
  void(CEF_CALLBACK* deactivate)(struct cef_window_t* self);
  int(CEF_CALLBACK* is_active)(struct cef_window_t* self);
  void(CEF_CALLBACK* bring_to_top)(struct cef_window_t* self);
  void(CEF_CALLBACK* set_always_on_top)(struct cef_window_t* self, int on_top);
  int(CEF_CALLBACK* is_always_on_top)(struct cef_window_t* self);
  void(CEF_CALLBACK* maximize)(struct cef_window_t* self);
  void(CEF_CALLBACK* minimize)(struct cef_window_t* self);
  void(CEF_CALLBACK* restore)(struct cef_window_t* self);
  int(CEF_CALLBACK* is_maximized)(struct cef_window_t* self);
  int(CEF_CALLBACK* is_minimized)(struct cef_window_t* self);
  void(CEF_CALLBACK* set_title)(struct cef_window_t* self, const cef_string_t* title);
  cef_string_userfree_t(CEF_CALLBACK* get_title)(struct cef_window_t* self);
  /* `image` is consumed. */
  void(CEF_CALLBACK* set_window_icon)(struct cef_window_t* self, cef_image_t* image);
  cef_image_t*(CEF_CALLBACK* get_window_icon)(struct cef_window_t* self);
  /* `image` is consumed. */
  void(CEF_CALLBACK* set_window_app_icon)(struct cef_window_t* self, cef_image_t* image);
  cef_image_t*(CEF_CALLBACK* get_window_app_icon)(struct cef_window_t* self);
  cef_window_handle_t(CEF_CALLBACK* get_window_handle)(struct cef_window_t* self);
} cef_window_t;

typedef struct cef_browser_view_t {
  cef_view_t base;
  /* NULL until the browser exists (it does once the view is in a shown window). */
  cef_browser_t*(CEF_CALLBACK* get_browser)(struct cef_browser_view_t* self);
  cef_runtime_style_t(CEF_CALLBACK* get_runtime_style)(struct cef_browser_view_t* self);
} cef_browser_view_t;

/*
 * A browser view whose browser uses `client`. `url` may be NULL or empty (nothing is loaded).
 * `settings->size` must be sizeof(cef_browser_settings_t). `client`, `extra_info`,
 * `request_context` and `delegate` are consumed (each may be NULL). NULL on failure.
 */
CEF_EXPORT cef_browser_view_t* cef_browser_view_create(struct cef_client_t* client,
                                                       const cef_string_t* url,
                                                       const cef_browser_settings_t* settings,
                                                       cef_dictionary_value_t* extra_info,
                                                       cef_request_context_t* request_context,
                                                       cef_browser_view_delegate_t* delegate);

/* The browser view that holds `browser` (consumed), or NULL. */
CEF_EXPORT cef_browser_view_t* cef_browser_view_get_for_browser(cef_browser_t* browser);

/*
 * A top-level window with `delegate` (consumed). The delegate's on_window_created runs before
 * this returns. The framework keeps the window alive until it has closed.
 */
CEF_EXPORT cef_window_t* cef_window_create_top_level(cef_window_delegate_t* delegate);

CEF_EXTERN_C_END

#endif /* CEF_VIEW_H_ */
