/* The headers compile as C; a little use of them from C. */
#include "cef/cef_capi.h"

int standin_c_header_check(void);

int standin_c_header_check(void) {
  cef_string_t s = {0};
  int ok = cef_string_utf8_to_utf16("abc", 3, &s);
  ok = ok && s.length == 3 && s.str[0] == 'a';
  cef_string_utf16_clear(&s);
  ok = ok && sizeof(cef_settings_t) == 448 && sizeof(cef_app_t) == 80 &&
       sizeof(cef_browser_process_handler_t) == 96 && sizeof(cef_task_t) == 48 &&
       sizeof(cef_window_delegate_t) == 312 && sizeof(cef_browser_settings_t) == 264;
  return ok;
}
