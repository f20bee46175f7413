// The global framework settings the browser process starts with.
#pragma once

#include <filesystem>
#include <string>

#include "include/internal/cef_types.h"

namespace vt::cef_host {

// A cef_settings_t whose strings point into storage of its own, so that no framework call is
// needed to free them: after a refused cef_initialize and after cef_shutdown the framework may
// not be called any more. Kept by the entry routine until the framework is done with it.
class CefSettings {
 public:
  CefSettings(std::u16string root_cache_path, std::u16string user_agent,
              std::u16string log_file) noexcept;
  CefSettings(CefSettings&&) = delete;
  CefSettings& operator=(CefSettings&&) = delete;
  CefSettings(const CefSettings&) = delete;
  CefSettings& operator=(const CefSettings&) = delete;
  ~CefSettings() = default;

  const cef_settings_t* get() const noexcept { return &settings_; }

 private:
  std::u16string root_cache_path_;
  std::u16string user_agent_;
  std::u16string log_file_;
  cef_settings_t settings_{};
};

// No sandbox, `root_cache_path` (this sign-in's folder in the cache root; the profile itself
// stays in memory), the product's user agent in place of the browser's whole User-Agent, and the
// browser's own log in its own file. Everything else keeps the framework's zero default.
CefSettings build_settings(const std::filesystem::path& root_cache_path);

}  // namespace vt::cef_host
