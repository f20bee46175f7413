/* Browser life-span callbacks, in the order a browser delivers them: on_after_created, then
 * (when closing) do_close, then on_before_close. All on the UI thread. */
#ifndef CEF_LIFE_SPAN_HANDLER_H_
#define CEF_LIFE_SPAN_HANDLER_H_

#include "cef/cef_base.h"
#include "cef/cef_browser.h"
#include "cef/cef_client.h"
#include "cef/cef_export.h"
#include "cef/cef_settings.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"
#include "cef/cef_values.h"

CEF_EXTERN_C_BEGIN

typedef struct cef_life_span_handler_t {
  cef_base_ref_counted_t base;
  /*
   * Before a popup is created. Return 1 to block it. Out-parameters may be changed: `*client`
   * holds a reference to the opener's client (replace it, releasing the old one, to use
   * another), `settings` the popup's browser settings, `*extra_info` NULL.
   */
  int(CEF_CALLBACK* on_before_popup)(
      struct cef_life_span_handler_t* self, cef_browser_t* browser, cef_frame_t* frame,
      int popup_id, const cef_string_t* target_url, const cef_string_t* target_frame_name,
      cef_window_open_disposition_t target_disposition, int user_gesture, cef_client_t** client,
      cef_browser_settings_t* settings, cef_dictionary_value_t** extra_info,
      int* no_javascript_access);
  /* A popup allowed by on_before_popup was not created after all. */
  void(CEF_CALLBACK* on_before_popup_aborted)(struct cef_life_span_handler_t* self,
                                              cef_browser_t* browser, int popup_id);
  void(CEF_CALLBACK* on_before_dev_tools_popup)(struct cef_life_span_handler_t* self,
                                                cef_browser_t* browser, cef_client_t** client,
                                                cef_browser_settings_t* settings,
                                                cef_dictionary_value_t** extra_info,
                                                int* use_default_window);
  void(CEF_CALLBACK* on_after_created)(struct cef_life_span_handler_t* self,
                                       cef_browser_t* browser);
  /* Return 0 to let the framework close the browser's window, 1 to close it yourself. */
  int(CEF_CALLBACK* do_close)(struct cef_life_span_handler_t* self, cef_browser_t* browser);
  /* Last callback of a browser; release every reference to it here. */
  void(CEF_CALLBACK* on_before_close)(struct cef_life_span_handler_t* self, cef_browser_t* browser);
} cef_life_span_handler_t;

CEF_CHECK_SIZE(cef_life_span_handler_t, 88);

CEF_EXTERN_C_END

#endif /* CEF_LIFE_SPAN_HANDLER_H_ */
