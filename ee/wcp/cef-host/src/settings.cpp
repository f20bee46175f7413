#include "settings.h"

#include <string_view>

#include "base/utf8.h"
#include "os/paths.h"
#include "startup/host_paths.h"

namespace vt::cef_host {
namespace {

// Points `field` at `text` without handing ownership over: no destructor.
void point_at(std::u16string& text, cef_string_t& field) noexcept {
  field.str = text.data();
  field.length = text.size();
  field.dtor = nullptr;
}

}  // namespace

CefSettings::CefSettings(std::u16string root_cache_path, std::u16string user_agent,
                         std::u16string log_file) noexcept
    : root_cache_path_(std::move(root_cache_path)),
      user_agent_(std::move(user_agent)),
      log_file_(std::move(log_file)) {
  settings_.size = sizeof(cef_settings_t);
  settings_.no_sandbox = 1;
  point_at(root_cache_path_, settings_.root_cache_path);
  point_at(user_agent_, settings_.user_agent);
  point_at(log_file_, settings_.log_file);
  // Verbose framework logging writes visited URLs, the completion URL with its one-time token
  // among them, into a file that outlives the sign-in.
  settings_.log_severity = LOGSEVERITY_WARNING;
}

CefSettings build_settings(const std::filesystem::path& root_cache_path) {
  return CefSettings(vt::utf8::to_utf16(vt::os::path_text(root_cache_path)),
                     vt::utf8::to_utf16(user_agent()),
                     vt::utf8::to_utf16(vt::os::path_text(chromium_log_file())));
}

}  // namespace vt::cef_host
