// Browser features turned off for the whole browser, where no handler can refuse them: a page's
// window.print() opens print preview without asking any handler, and DevTools and downloads
// have ways in that a handler might miss. Set on the global request context, which every
// browser of the sign-in uses.
#pragma once

#include <string_view>

namespace vt::cef_host::lockdown {

struct Preference {
  std::string_view name;
  int value;  // a boolean as 0 or 1 where the preference is one
  bool is_boolean;
};

inline constexpr Preference PREFERENCES[] = {
    {"printing.enabled", 0, true},
    {"devtools.availability", 2, false},  // DevTools disallowed
    {"download_restrictions", 3, false},  // every download blocked
};

// Sets PREFERENCES; one Warn line for each the framework refuses. UI thread, once the
// framework's context is ready.
void apply_preferences();

}  // namespace vt::cef_host::lockdown
