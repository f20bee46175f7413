// The global framework settings the browser process starts with.
#pragma once

#include <cef/cef_settings.h>

namespace vt::cef_host {

// A cef_settings_t that owns its strings. The entry routine keeps it until after cef_shutdown.
class CefSettings {
 public:
  CefSettings() noexcept;
  CefSettings(CefSettings&& other) noexcept;
  CefSettings& operator=(CefSettings&&) = delete;
  CefSettings(const CefSettings&) = delete;
  CefSettings& operator=(const CefSettings&) = delete;
  ~CefSettings();

  const cef_settings_t* get() const noexcept { return &settings_; }
  cef_settings_t* get() noexcept { return &settings_; }

 private:
  cef_settings_t settings_{};
};

// No sandbox, the product's cache root (the profile itself stays in memory), its user agent in
// place of the browser's whole User-Agent, and the browser's own log at verbose level in its own
// file. Everything else keeps the framework's zero default.
CefSettings build_settings();

}  // namespace vt::cef_host
