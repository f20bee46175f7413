/* Global settings (cef_initialize) and per-browser settings. */
#ifndef CEF_SETTINGS_H_
#define CEF_SETTINGS_H_

#include <stddef.h>

#include "cef/cef_export.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"

CEF_EXTERN_C_BEGIN

/*
 * Global settings. Start from all zero with `size` set to sizeof(cef_settings_t); an empty
 * string means "not set". The caller owns the strings; the framework copies what it keeps.
 */
typedef struct cef_settings_t {
  size_t size;
  int no_sandbox;
  cef_string_t browser_subprocess_path;
  cef_string_t framework_dir_path;
  cef_string_t main_bundle_path;
  int multi_threaded_message_loop;
  int external_message_pump;
  int windowless_rendering_enabled;
  int command_line_args_disabled;
  cef_string_t cache_path;
  cef_string_t root_cache_path;
  int persist_session_cookies;
  cef_string_t user_agent;
  cef_string_t user_agent_product;
  cef_string_t locale;
  cef_string_t log_file;
  cef_log_severity_t log_severity;
  cef_log_items_t log_items;
  cef_string_t javascript_flags;
  cef_string_t resources_dir_path;
  cef_string_t locales_dir_path;
  int remote_debugging_port;
  int uncaught_exception_stack_size;
  cef_color_t background_color;
  cef_string_t accept_language_list;
  cef_string_t cookieable_schemes_list;
  int cookieable_schemes_exclude_defaults;
  cef_string_t chrome_policy_id;
  int chrome_app_icon_id;
  /* Later fields of the structure; must stay zero. */
  int reserved[3];
} cef_settings_t;

CEF_CHECK_SIZE(cef_settings_t, 448);
#if CEF_LAYOUT_IS_64BIT
CEF_STATIC_ASSERT(offsetof(cef_settings_t, root_cache_path) == 128, "root_cache_path offset");
CEF_STATIC_ASSERT(offsetof(cef_settings_t, log_severity) == 256, "log_severity offset");
CEF_STATIC_ASSERT(offsetof(cef_settings_t, chrome_app_icon_id) == 432, "chrome_app_icon_id offset");
#endif

/*
 * Per-browser settings. All zero (with `size` set) keeps every default. STATE_DEFAULT fields
 * follow the global default.
 */
typedef struct cef_browser_settings_t {
  size_t size;
  int windowless_frame_rate;
  cef_color_t background_color;
  cef_string_t default_encoding;
  cef_state_t javascript;
  cef_state_t javascript_close_windows;
  cef_state_t javascript_access_clipboard;
  cef_state_t image_loading;
  cef_state_t local_storage;
  cef_state_t webgl;
  /* Later fields of the structure; must stay zero. */
  unsigned char reserved[200];
} cef_browser_settings_t;

CEF_CHECK_SIZE(cef_browser_settings_t, 264);

CEF_EXTERN_C_END

#endif /* CEF_SETTINGS_H_ */
