/* The application object, the browser-process handler, and process lifecycle. */
#ifndef CEF_APP_H_
#define CEF_APP_H_

#include <stdint.h>

#include "cef/cef_base.h"
#include "cef/cef_command_line.h"
#include "cef/cef_export.h"
#include "cef/cef_settings.h"
#include "cef/cef_string.h"
#include "cef/cef_types.h"

CEF_EXTERN_C_BEGIN

struct cef_client_t;
struct cef_request_context_handler_t;
struct cef_resource_bundle_handler_t;
struct cef_render_process_handler_t;

/* Lets the host register custom schemes. Valid only during the callback; not counted. */
typedef struct cef_scheme_registrar_t {
  size_t size;
  int(CEF_CALLBACK* add_custom_scheme)(struct cef_scheme_registrar_t* self,
                                       const cef_string_t* scheme_name, int options);
} cef_scheme_registrar_t;

/* Lets the host register preferences. Valid only during the callback; not counted. */
typedef struct cef_preference_registrar_t {
  size_t size;
  int(CEF_CALLBACK* add_preference)(struct cef_preference_registrar_t* self,
                                    const cef_string_t* name, const cef_string_t* default_value);
} cef_preference_registrar_t;

/* Callbacks of the browser process. Called on the UI thread unless noted. */
typedef struct cef_browser_process_handler_t {
  cef_base_ref_counted_t base;
  void(CEF_CALLBACK* on_register_custom_preferences)(struct cef_browser_process_handler_t* self,
                                                     cef_preferences_type_t type,
                                                     cef_preference_registrar_t* registrar);
  /* Once per process, on the first turn of the message loop. */
  void(CEF_CALLBACK* on_context_initialized)(struct cef_browser_process_handler_t* self);
  void(CEF_CALLBACK* on_before_child_process_launch)(struct cef_browser_process_handler_t* self,
                                                     cef_command_line_t* command_line);
  /* Return 1 if handled. */
  int(CEF_CALLBACK* on_already_running_app_relaunch)(struct cef_browser_process_handler_t* self,
                                                     cef_command_line_t* command_line,
                                                     const cef_string_t* current_directory);
  void(CEF_CALLBACK* on_schedule_message_pump_work)(struct cef_browser_process_handler_t* self,
                                                    int64_t delay_ms);
  struct cef_client_t*(CEF_CALLBACK* get_default_client)(
      struct cef_browser_process_handler_t* self);
  struct cef_request_context_handler_t*(CEF_CALLBACK* get_default_request_context_handler)(
      struct cef_browser_process_handler_t* self);
} cef_browser_process_handler_t;

CEF_CHECK_SIZE(cef_browser_process_handler_t, 96);

/* The application object: the root of the host's callbacks in a process. */
typedef struct cef_app_t {
  cef_base_ref_counted_t base;
  /* `process_type` is empty in the browser process. */
  void(CEF_CALLBACK* on_before_command_line_processing)(struct cef_app_t* self,
                                                        const cef_string_t* process_type,
                                                        cef_command_line_t* command_line);
  void(CEF_CALLBACK* on_register_custom_schemes)(struct cef_app_t* self,
                                                 cef_scheme_registrar_t* registrar);
  struct cef_resource_bundle_handler_t*(CEF_CALLBACK* get_resource_bundle_handler)(
      struct cef_app_t* self);
  cef_browser_process_handler_t*(CEF_CALLBACK* get_browser_process_handler)(struct cef_app_t* self);
  struct cef_render_process_handler_t*(CEF_CALLBACK* get_render_process_handler)(
      struct cef_app_t* self);
} cef_app_t;

CEF_CHECK_SIZE(cef_app_t, 80);

/*
 * First call of every process after cef_api_hash. In a sub-process (a "type" switch on the
 * command line) does the sub-process's work and returns its exit code (>= 0); in the browser
 * process returns -1 at once. `application` (may be NULL) is consumed.
 */
CEF_EXPORT int cef_execute_process(const cef_main_args_t* args, cef_app_t* application,
                                   void* windows_sandbox_info);

/*
 * Starts the framework in the browser process on the calling thread, which becomes the UI
 * thread. Returns 1 on success, 0 on failure (bad size words, already running, refused
 * settings). `application` (may be NULL) is consumed either way; the settings are copied.
 */
CEF_EXPORT int cef_initialize(const cef_main_args_t* args, const cef_settings_t* settings,
                              cef_app_t* application, void* windows_sandbox_info);

/* Stops the framework; on the UI thread, after cef_run_message_loop has returned. */
CEF_EXPORT void cef_shutdown(void);

/* Runs the UI thread's tasks until cef_quit_message_loop. */
CEF_EXPORT void cef_run_message_loop(void);

/* Makes cef_run_message_loop return after the current task; callable from any thread. */
CEF_EXPORT void cef_quit_message_loop(void);

/* Runs the UI tasks that are due now, without waiting. */
CEF_EXPORT void cef_do_message_loop_work(void);

CEF_EXTERN_C_END

#endif /* CEF_APP_H_ */
