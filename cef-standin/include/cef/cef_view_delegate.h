/*
 * Delegates of views, panels, windows and browser views. The framework calls them on the UI
 * thread. Every view, window or browser argument carries a reference the delegate releases.
 */
#ifndef CEF_VIEW_DELEGATE_H_
#define CEF_VIEW_DELEGATE_H_

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_export.h"
#include "cef/cef_types.h"

CEF_EXTERN_C_BEGIN

struct cef_view_t;
/* These are declared without definitions so the callbacks can take pointers to views, windows and
   browser views. cef_view.h defines them and includes this header, so including it here would be
   circular. */
struct cef_window_t;
struct cef_browser_view_t;
struct cef_client_t;

typedef struct cef_view_delegate_t {
  cef_base_ref_counted_t base;
  cef_size_t(CEF_CALLBACK* get_preferred_size)(struct cef_view_delegate_t* self,
                                               struct cef_view_t* view);
  cef_size_t(CEF_CALLBACK* get_minimum_size)(struct cef_view_delegate_t* self,
                                             struct cef_view_t* view);
  cef_size_t(CEF_CALLBACK* get_maximum_size)(struct cef_view_delegate_t* self,
                                             struct cef_view_t* view);
  int(CEF_CALLBACK* get_height_for_width)(struct cef_view_delegate_t* self, struct cef_view_t* view,
                                          int width);
  void(CEF_CALLBACK* on_parent_view_changed)(struct cef_view_delegate_t* self,
                                             struct cef_view_t* view, int added,
                                             struct cef_view_t* parent);
  void(CEF_CALLBACK* on_child_view_changed)(struct cef_view_delegate_t* self,
                                            struct cef_view_t* view, int added,
                                            struct cef_view_t* child);
  void(CEF_CALLBACK* on_window_changed)(struct cef_view_delegate_t* self, struct cef_view_t* view,
                                        int added);
  void(CEF_CALLBACK* on_layout_changed)(struct cef_view_delegate_t* self, struct cef_view_t* view,
                                        const cef_rect_t* new_bounds);
  void(CEF_CALLBACK* on_focus)(struct cef_view_delegate_t* self, struct cef_view_t* view);
  void(CEF_CALLBACK* on_blur)(struct cef_view_delegate_t* self, struct cef_view_t* view);
  void(CEF_CALLBACK* on_theme_changed)(struct cef_view_delegate_t* self, struct cef_view_t* view);
} cef_view_delegate_t;

/* The 128 follows an 8-byte-pointer layout. The ref-counted base takes 40 bytes (cef_task_t's 48
   less its one callback pointer) and the eleven callbacks above take 88, so adding or removing a
   callback changes this figure. */
CEF_CHECK_SIZE(cef_view_delegate_t, 128);

/* It adds no callbacks of its own. Its only member is the view delegate at offset zero, so a panel
   delegate pointer can be handed on wherever a view delegate is expected. */
typedef struct cef_panel_delegate_t {
  cef_view_delegate_t base;
} cef_panel_delegate_t;

/* This is the same 128 as the view delegate, because the panel delegate adds no members. */
CEF_CHECK_SIZE(cef_panel_delegate_t, 128);

/* The base structs nest window, then panel, then view, each as the first member. The view
   callbacks therefore sit at the very start, and a window delegate pointer converts down to either
   base. */
typedef struct cef_window_delegate_t {
  cef_panel_delegate_t base;
  /* The window exists; set it up and show it here. */
  void(CEF_CALLBACK* on_window_created)(struct cef_window_delegate_t* self,
                                        struct cef_window_t* window);
  void(CEF_CALLBACK* on_window_closing)(struct cef_window_delegate_t* self,
                                        struct cef_window_t* window);
  /* Last callback of a window; release every reference to it here. */
  void(CEF_CALLBACK* on_window_destroyed)(struct cef_window_delegate_t* self,
                                          struct cef_window_t* window);
  void(CEF_CALLBACK* on_window_activation_changed)(struct cef_window_delegate_t* self,
                                                   struct cef_window_t* window, int active);
  void(CEF_CALLBACK* on_window_bounds_changed)(struct cef_window_delegate_t* self,
                                               struct cef_window_t* window,
                                               const cef_rect_t* new_bounds);
  void(CEF_CALLBACK* on_window_fullscreen_transition)(struct cef_window_delegate_t* self,
                                                      struct cef_window_t* window,
                                                      int is_completed);
  /* NULL for a top-level window. */
  struct cef_window_t*(CEF_CALLBACK* get_parent_window)(struct cef_window_delegate_t* self,
                                                        struct cef_window_t* window, int* is_menu,
                                                        int* can_activate_menu);
  int(CEF_CALLBACK* is_window_modal_dialog)(struct cef_window_delegate_t* self,
                                            struct cef_window_t* window);
  /* An empty rectangle lets the framework choose. */
  cef_rect_t(CEF_CALLBACK* get_initial_bounds)(struct cef_window_delegate_t* self,
                                               struct cef_window_t* window);
  /* 0 means CEF_SHOW_STATE_NORMAL. */
  cef_show_state_t(CEF_CALLBACK* get_initial_show_state)(struct cef_window_delegate_t* self,
                                                         struct cef_window_t* window);
  int(CEF_CALLBACK* is_frameless)(struct cef_window_delegate_t* self, struct cef_window_t* window);
  int(CEF_CALLBACK* with_standard_window_buttons)(struct cef_window_delegate_t* self,
                                                  struct cef_window_t* window);
  /* The height comes back through the float pointer, separate from the int the callback returns. */
  int(CEF_CALLBACK* get_titlebar_height)(struct cef_window_delegate_t* self,
                                         struct cef_window_t* window, float* titlebar_height);
  /* It answers with the three-valued cef_state_t rather than a flag: STATE_DEFAULT (0),
     STATE_ENABLED (1) or STATE_DISABLED (2). */
  cef_state_t(CEF_CALLBACK* accepts_first_mouse)(struct cef_window_delegate_t* self,
                                                 struct cef_window_t* window);
  int(CEF_CALLBACK* can_resize)(struct cef_window_delegate_t* self, struct cef_window_t* window);
  int(CEF_CALLBACK* can_maximize)(struct cef_window_delegate_t* self, struct cef_window_t* window);
  int(CEF_CALLBACK* can_minimize)(struct cef_window_delegate_t* self, struct cef_window_t* window);
  /* Return 1 to let the window close now. */
  int(CEF_CALLBACK* can_close)(struct cef_window_delegate_t* self, struct cef_window_t* window);
  int(CEF_CALLBACK* on_accelerator)(struct cef_window_delegate_t* self, struct cef_window_t* window,
                                    int command_id);
  int(CEF_CALLBACK* on_key_event)(struct cef_window_delegate_t* self, struct cef_window_t* window,
                                  const cef_key_event_t* event);
  void(CEF_CALLBACK* on_theme_colors_changed)(struct cef_window_delegate_t* self,
                                              struct cef_window_t* window, int chrome_theme);
  /* Of this struct's own callbacks, this is the only one that gets no window argument. It answers
     with a cef_runtime_style_t: DEFAULT (0), CHROME (1) or ALLOY (2). */
  cef_runtime_style_t(CEF_CALLBACK* get_window_runtime_style)(struct cef_window_delegate_t* self);
  /* It fills the caller's cef_linux_window_properties_t, which starts with a size word and carries
     four cef_string_t window-manager hints. */
  int(CEF_CALLBACK* get_linux_window_properties)(struct cef_window_delegate_t* self,
                                                 struct cef_window_t* window,
                                                 cef_linux_window_properties_t* properties);
} cef_window_delegate_t;

/* 312 is the panel delegate's 128 plus 23 callbacks of 8 bytes each (184). A callback added or
   removed here must be matched in this figure. */
CEF_CHECK_SIZE(cef_window_delegate_t, 312);

/* It builds on the view delegate directly, skipping the panel delegate. Its browser callbacks
   therefore follow the eleven view callbacks, starting at byte 128 on the 8-byte layout. */
typedef struct cef_browser_view_delegate_t {
  cef_view_delegate_t base;
  void(CEF_CALLBACK* on_browser_created)(struct cef_browser_view_delegate_t* self,
                                         struct cef_browser_view_t* browser_view,
                                         cef_browser_t* browser);
  void(CEF_CALLBACK* on_browser_destroyed)(struct cef_browser_view_delegate_t* self,
                                           struct cef_browser_view_t* browser_view,
                                           cef_browser_t* browser);
  /* Return 1 to show a popup in a window of the host's making. */
  int(CEF_CALLBACK* on_popup_browser_view_created)(struct cef_browser_view_delegate_t* self,
                                                   struct cef_browser_view_t* browser_view,
                                                   struct cef_browser_view_t* popup_browser_view,
                                                   int is_devtools);
} cef_browser_view_delegate_t;

CEF_EXTERN_C_END

#endif /* CEF_VIEW_DELEGATE_H_ */
