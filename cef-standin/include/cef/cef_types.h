/* Plain value types and enumerations of the C API. */
#ifndef CEF_TYPES_H_
#define CEF_TYPES_H_

#include <stddef.h>
#include <stdint.h>

#include "cef/cef_export.h"
#include "cef/cef_string.h"

CEF_EXTERN_C_BEGIN

/* ARGB, 8 bits per component. */
typedef uint32_t cef_color_t;

/* A native top-level window: HWND on Windows, the desktop model's window id here. */
typedef uintptr_t cef_window_handle_t;

/* The executable's module handle (HINSTANCE on Windows). */
typedef void* cef_module_handle_t;

/*
 * Arguments of the process. `instance` is the module handle. Where the platform hands
 * arguments to `main` (not Windows), `argc`/`argv` carry them; with argc == 0 the framework
 * reads the process's own command line.
 */
typedef struct cef_main_args_t {
  cef_module_handle_t instance;
  int argc;
  char** argv;
} cef_main_args_t;

typedef enum cef_log_severity_t {
  LOGSEVERITY_DEFAULT = 0,
  LOGSEVERITY_VERBOSE = 1,
  LOGSEVERITY_DEBUG = LOGSEVERITY_VERBOSE,
  LOGSEVERITY_INFO = 2,
  LOGSEVERITY_WARNING = 3,
  LOGSEVERITY_ERROR = 4,
  LOGSEVERITY_FATAL = 5,
  LOGSEVERITY_DISABLE = 99
} cef_log_severity_t;

typedef enum cef_log_items_t {
  LOG_ITEMS_DEFAULT = 0,
  LOG_ITEMS_NONE = 1,
  LOG_ITEMS_FLAG_PROCESS_ID = 1 << 1,
  LOG_ITEMS_FLAG_THREAD_ID = 1 << 2,
  LOG_ITEMS_FLAG_TIME_STAMP = 1 << 3,
  LOG_ITEMS_FLAG_TICK_COUNT = 1 << 4
} cef_log_items_t;

/* Threads of the browser process that accept tasks. */
typedef enum cef_thread_id_t {
  TID_UI = 0,
  TID_IO = 1,
  TID_FILE_BACKGROUND = 2,
  TID_FILE_USER_VISIBLE = 3,
  TID_FILE_USER_BLOCKING = 4,
  TID_PROCESS_LAUNCHER = 5,
  TID_RENDERER = 6,
  TID_NUM_VALUES
} cef_thread_id_t;

typedef enum cef_return_value_t {
  RV_CANCEL = 0,
  RV_CONTINUE = 1,
  RV_CONTINUE_ASYNC = 2
} cef_return_value_t;

typedef enum cef_state_t { STATE_DEFAULT = 0, STATE_ENABLED = 1, STATE_DISABLED = 2 } cef_state_t;

typedef enum cef_color_type_t {
  CEF_COLOR_TYPE_RGBA_8888 = 0,
  CEF_COLOR_TYPE_BGRA_8888 = 1
} cef_color_type_t;

typedef enum cef_alpha_type_t {
  CEF_ALPHA_TYPE_OPAQUE = 0,
  CEF_ALPHA_TYPE_PREMULTIPLIED = 1,
  CEF_ALPHA_TYPE_POSTMULTIPLIED = 2
} cef_alpha_type_t;

typedef enum cef_process_id_t { PID_BROWSER = 0, PID_RENDERER = 1 } cef_process_id_t;

typedef enum cef_show_state_t {
  CEF_SHOW_STATE_NORMAL = 1,
  CEF_SHOW_STATE_MINIMIZED = 2,
  CEF_SHOW_STATE_MAXIMIZED = 3,
  CEF_SHOW_STATE_FULLSCREEN = 4,
  CEF_SHOW_STATE_HIDDEN = 5
} cef_show_state_t;

typedef enum cef_runtime_style_t {
  CEF_RUNTIME_STYLE_DEFAULT = 0,
  CEF_RUNTIME_STYLE_CHROME = 1,
  CEF_RUNTIME_STYLE_ALLOY = 2
} cef_runtime_style_t;

typedef enum cef_preferences_type_t {
  CEF_PREFERENCES_TYPE_GLOBAL = 0,
  CEF_PREFERENCES_TYPE_REQUEST_CONTEXT = 1
} cef_preferences_type_t;

typedef enum cef_window_open_disposition_t {
  CEF_WOD_UNKNOWN = 0,
  CEF_WOD_CURRENT_TAB = 1,
  CEF_WOD_NEW_FOREGROUND_TAB = 3,
  CEF_WOD_NEW_BACKGROUND_TAB = 4,
  CEF_WOD_NEW_POPUP = 5,
  CEF_WOD_NEW_WINDOW = 6
} cef_window_open_disposition_t;

typedef enum cef_termination_status_t {
  TS_ABNORMAL_TERMINATION = 0,
  TS_PROCESS_WAS_KILLED = 1,
  TS_PROCESS_CRASHED = 2,
  TS_PROCESS_OOM = 3
} cef_termination_status_t;

/* Network error codes; 0 is success, negative values are failures. */
typedef enum cef_errorcode_t {
  ERR_NONE = 0,
  ERR_FAILED = -2,
  ERR_ABORTED = -3,
  ERR_CONNECTION_REFUSED = -102,
  ERR_CERT_COMMON_NAME_INVALID = -200,
  ERR_CERT_DATE_INVALID = -201,
  ERR_CERT_AUTHORITY_INVALID = -202,
  ERR_UNKNOWN_URL_SCHEME = -302
} cef_errorcode_t;

typedef enum cef_urlrequest_status_t {
  UR_UNKNOWN = 0,
  UR_SUCCESS = 1,
  UR_IO_PENDING = 2,
  UR_CANCELED = 3,
  UR_FAILED = 4
} cef_urlrequest_status_t;

typedef enum cef_resource_type_t {
  RT_MAIN_FRAME = 0,
  RT_SUB_FRAME = 1,
  RT_STYLESHEET = 2,
  RT_SCRIPT = 3,
  RT_IMAGE = 4,
  RT_FONT_RESOURCE = 5,
  RT_SUB_RESOURCE = 6,
  RT_XHR = 13,
  RT_FAVICON = 16
} cef_resource_type_t;

typedef enum cef_key_event_type_t {
  KEYEVENT_RAWKEYDOWN = 0,
  KEYEVENT_KEYDOWN = 1,
  KEYEVENT_KEYUP = 2,
  KEYEVENT_CHAR = 3
} cef_key_event_type_t;

typedef struct cef_point_t {
  int x;
  int y;
} cef_point_t;

typedef struct cef_size_t {
  int width;
  int height;
} cef_size_t;

typedef struct cef_rect_t {
  int x;
  int y;
  int width;
  int height;
} cef_rect_t;

typedef struct cef_insets_t {
  int top;
  int left;
  int bottom;
  int right;
} cef_insets_t;

typedef struct cef_key_event_t {
  size_t size;
  cef_key_event_type_t type;
  uint32_t modifiers;
  int windows_key_code;
  int native_key_code;
  int is_system_key;
  char16_t character;
  char16_t unmodified_character;
  int focus_on_editable_field;
} cef_key_event_t;

/* Window-manager hints a window may supply on Linux desktops. */
typedef struct cef_linux_window_properties_t {
  size_t size;
  cef_string_t wayland_app_id;
  cef_string_t wm_class_class;
  cef_string_t wm_class_name;
  cef_string_t wm_role_name;
} cef_linux_window_properties_t;

CEF_EXTERN_C_END

#endif /* CEF_TYPES_H_ */
