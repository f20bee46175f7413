/*
 * Copies the host's cef_settings_t into a RecordedSettings for tests to read. Each string field
 * goes through to_utf8, so a null or empty string records as "" and malformed UTF-16 arrives with
 * U+FFFD in place; numeric and flag fields are copied as they are, and the two enum fields are
 * stored as int.
 */
#include "settings_record.h"

#include "utf.h"

namespace vt::standin {

RecordedSettings record_settings(const cef_settings_t& s) {
  RecordedSettings r;
  r.size = s.size;
  r.no_sandbox = s.no_sandbox;
  r.browser_subprocess_path = to_utf8(&s.browser_subprocess_path);
  r.framework_dir_path = to_utf8(&s.framework_dir_path);
  r.main_bundle_path = to_utf8(&s.main_bundle_path);
  r.multi_threaded_message_loop = s.multi_threaded_message_loop;
  r.external_message_pump = s.external_message_pump;
  r.windowless_rendering_enabled = s.windowless_rendering_enabled;
  r.command_line_args_disabled = s.command_line_args_disabled;
  r.cache_path = to_utf8(&s.cache_path);
  r.root_cache_path = to_utf8(&s.root_cache_path);
  r.persist_session_cookies = s.persist_session_cookies;
  r.user_agent = to_utf8(&s.user_agent);
  r.user_agent_product = to_utf8(&s.user_agent_product);
  r.locale = to_utf8(&s.locale);
  r.log_file = to_utf8(&s.log_file);
  r.log_severity = static_cast<int>(s.log_severity);
  r.log_items = static_cast<int>(s.log_items);
  r.javascript_flags = to_utf8(&s.javascript_flags);
  r.resources_dir_path = to_utf8(&s.resources_dir_path);
  r.locales_dir_path = to_utf8(&s.locales_dir_path);
  r.remote_debugging_port = s.remote_debugging_port;
  r.uncaught_exception_stack_size = s.uncaught_exception_stack_size;
  r.background_color = s.background_color;
  r.accept_language_list = to_utf8(&s.accept_language_list);
  r.cookieable_schemes_list = to_utf8(&s.cookieable_schemes_list);
  r.cookieable_schemes_exclude_defaults = s.cookieable_schemes_exclude_defaults;
  r.chrome_policy_id = to_utf8(&s.chrome_policy_id);
  r.chrome_app_icon_id = s.chrome_app_icon_id;
  // The fields after chrome_app_icon_id are not recorded one by one: this flag is true only when
  // both disable_signal_handlers and use_views_default_popup are zero.
  r.later_fields_zero = s.disable_signal_handlers == 0 && s.use_views_default_popup == 0;
  return r;
}

}  // namespace vt::standin
