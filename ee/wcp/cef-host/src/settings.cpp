#include "settings.h"

#include <cef/cef_string.h>

#include <string_view>

#include "host_paths.h"
#include "os/paths.h"

namespace vt::cef_host {
namespace {

void set_utf16(std::string_view utf8, cef_string_t& field) {
  cef_string_utf8_to_utf16(utf8.data(), utf8.size(), &field);
}

}  // namespace

CefSettings::CefSettings() noexcept { settings_.size = sizeof(cef_settings_t); }

CefSettings::CefSettings(CefSettings&& other) noexcept : settings_(other.settings_) {
  // The strings now belong to this object.
  other.settings_ = cef_settings_t{};
  other.settings_.size = sizeof(cef_settings_t);
}

CefSettings::~CefSettings() {
  cef_string_utf16_clear(&settings_.root_cache_path);
  cef_string_utf16_clear(&settings_.user_agent);
  cef_string_utf16_clear(&settings_.log_file);
}

CefSettings build_settings() {
  CefSettings owned;
  cef_settings_t& settings = *owned.get();
  settings.no_sandbox = 1;
  set_utf16(vt::os::path_text(cache_root_dir()), settings.root_cache_path);
  set_utf16(user_agent(), settings.user_agent);
  set_utf16(vt::os::path_text(chromium_log_file()), settings.log_file);
  settings.log_severity = LOGSEVERITY_VERBOSE;
  return owned;
}

}  // namespace vt::cef_host
