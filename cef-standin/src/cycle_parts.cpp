/*
 * Lists the four parts Context starts each cycle (browser, window and request-context cycles, then
 * the engine) and ends in reverse. start_engine installs whichever engine choose_engine picks,
 * then starts it.
 */
#include "cycle_parts.h"

#include "browser.h"
#include "engine.h"
#include "engine_choice.h"
#include "request_context.h"
#include "window.h"

namespace vt::standin {
namespace {

void start_engine() {
  Engine& chosen = choose_engine();
  use_engine(chosen);
  chosen.start();
}

void stop_engine() {
  engine().stop();
}

constexpr CyclePart kParts[] = {
    {&begin_browser_cycle, &end_browser_cycle},
    {&begin_window_cycle, &end_window_cycle},
    {&begin_request_context_cycle, &end_request_context_cycle},
    {&start_engine, &stop_engine},
};

}  // namespace

std::span<const CyclePart> cycle_parts() {
  return kParts;
}

}  // namespace vt::standin
