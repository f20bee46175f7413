/*
 * Picks the engine from VT_STANDIN_ENGINE on each call. Unset, empty or "scripted" gives the
 * scripted engine, and "chromium" gives the chromium engine only in builds with
 * VT_STANDIN_CHROMIUM. Any other name reports a fault and falls back to the scripted engine.
 */
#include "engine_choice.h"

#include <fmt/core.h>

#include <cstdlib>
#include <string_view>

#include "records.h"
#include "scripted_engine.h"
#if VT_STANDIN_CHROMIUM
#include "chromium/chromium_engine.h"
#endif

namespace vt::standin {

Engine& choose_engine() {
  const char* name = std::getenv("VT_STANDIN_ENGINE");
  if (name == nullptr || *name == '\0' || std::string_view(name) == "scripted") {
    return scripted_engine();
  }
#if VT_STANDIN_CHROMIUM
  if (std::string_view(name) == "chromium") {
    return chromium_engine();
  }
#endif
  report_fault(
      fmt::format("VT_STANDIN_ENGINE={} is not available; using the scripted engine", name));
  return scripted_engine();
}

}  // namespace vt::standin
